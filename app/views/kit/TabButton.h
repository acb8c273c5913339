#pragma once

#include <QAbstractButton>

// One tab of the settings sheet's tab bar: white text on ink when selected, muted text on the
// light surface otherwise. Screen readers hear it as a page tab that is selected or not.
class TabButton final : public QAbstractButton
{
    Q_OBJECT

public:
    explicit TabButton(const QString &text, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
