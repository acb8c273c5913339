#pragma once

#include <QStringList>
#include <QWidget>

// A row of mutually exclusive segments. It shows the selection it is given and reports the
// segment the user picks; it changes nothing by itself.
class SegmentedControl final : public QWidget
{
    Q_OBJECT

public:
    explicit SegmentedControl(const QStringList &segments, QWidget *parent = nullptr);

    // -1: none selected.
    void setCurrentIndex(int index);
    // Reports `index` as picked, as a click on the segment does.
    void choose(int index);
    int currentIndex() const { return m_current; }
    QStringList segments() const { return m_segments; }
    QRect segmentRect(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void activated(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    int segmentAt(const QPoint &position) const;

    QStringList m_segments;
    int m_current = -1;
    int m_pressed = -1;
};
