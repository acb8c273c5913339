#pragma once

#include "views/kit/TextStyle.h"

#include <QAbstractButton>

// A button drawn as its text alone (with an optional symbol before it), without button
// chrome: links, "Copy text", "Sign out" and the like. Disabled, it is drawn at 40 % opacity.
class TextButton final : public QAbstractButton
{
    Q_OBJECT

public:
    TextButton(const QString &text, const TextStyle &style, QWidget *parent = nullptr);

    void setSymbol(const QString &symbol);
    QString symbol() const { return m_symbol; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor colour() const;
    int symbolWidth() const;

    TextStyle m_style;
    QString m_symbol;
};
