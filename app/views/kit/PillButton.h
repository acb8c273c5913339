#pragma once

#include <QAbstractButton>

// A capsule button with a short label, in one of two looks: prominent (white text on ink) or
// plain (ink text on light grey). The whole capsule reacts to clicks; a disabled button is
// drawn at 40 % opacity and a pressed one at 70 %.
class PillButton final : public QAbstractButton
{
    Q_OBJECT

public:
    enum class Look { prominent, plain };

    PillButton(const QString &text, Look look, QWidget *parent = nullptr);

    Look look() const { return m_look; }
    // The opacity the button is drawn with right now.
    qreal drawnOpacity() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Look m_look;
};
