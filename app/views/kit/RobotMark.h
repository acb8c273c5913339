#pragma once

#include <QWidget>

class QPainter;

// The program's mark, a small robot, drawn on a 64 × 64 grid scaled to whatever size it is
// given (stretched when the size is not square), on a transparent background. Decorative:
// screen readers skip it.
class RobotMark final : public QWidget
{
    Q_OBJECT

public:
    // A mark of `side` × `side` pixels.
    explicit RobotMark(int side, QWidget *parent = nullptr);

    // Draws the mark into `bounds`; the painter's state is left as it was.
    static void paint(QPainter &painter, const QRectF &bounds);

protected:
    void paintEvent(QPaintEvent *event) override;
};
