#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

// A small spinning activity indicator: eight spokes with the brightest one turning. It turns
// only while it can be seen.
class ActivitySpinner final : public QWidget
{
    Q_OBJECT

public:
    ActivitySpinner(int side, const QColor &colour, QWidget *parent = nullptr);

    bool isTurning() const { return m_turn.isActive(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QColor m_colour;
    QTimer m_turn;
    int m_step = 0;
};
