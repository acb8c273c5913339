#pragma once

#include <QWidget>

class QLabel;

// A control with its label before it, as in a settings form; the label names the control for
// screen readers too.
class FormRow final : public QWidget
{
    Q_OBJECT

public:
    FormRow(const QString &label, QWidget *control, QWidget *parent = nullptr);

    QLabel &label() { return *m_label; }

private:
    QLabel *m_label;
};
