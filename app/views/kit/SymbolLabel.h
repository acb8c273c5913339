#pragma once

#include "views/kit/TextStyle.h"

#include <QWidget>

class QLabel;

// A text with a symbol before it, both in the text's colour; the symbol is as tall as the
// text's pixel size.
class SymbolLabel final : public QWidget
{
    Q_OBJECT

public:
    SymbolLabel(const QString &symbol, const QString &text, const TextStyle &style, QWidget *parent = nullptr);

    void setSymbol(const QString &symbol);
    void setText(const QString &text);
    void setWordWrap(bool wrap);
    QString symbol() const { return m_symbol; }
    QString text() const;
    QLabel &textLabel() { return *m_text; }

private:
    QLabel *m_icon;
    QLabel *m_text;
    TextStyle m_style;
    QString m_symbol;
};
