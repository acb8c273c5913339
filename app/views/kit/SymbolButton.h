#pragma once

#include <QAbstractButton>
#include <QColor>

// A button that is only a symbol, centred in a round frame whose whole circle is clickable;
// the frame is filled only when a fill colour is given.
class SymbolButton final : public QAbstractButton
{
    Q_OBJECT

public:
    SymbolButton(const QString &symbol, int symbolSize, int diameter, QWidget *parent = nullptr);

    void setFill(const QColor &fill);
    void setTint(const QColor &tint);
    QString symbol() const { return m_symbol; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &position) const override;

private:
    QString m_symbol;
    int m_symbolSize;
    QColor m_fill;
    QColor m_tint;
};
