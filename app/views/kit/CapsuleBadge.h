#pragma once

#include <QLabel>

// A short label on a light capsule with a hairline outline.
class CapsuleBadge final : public QLabel
{
    Q_OBJECT

public:
    explicit CapsuleBadge(const QString &text, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
