#pragma once

#include <QString>

// Sets the keyboard layout of a display with setxkbmap (and XKB options, such as
// "altwin:swap_alt_win"), and plain "us" without options again when it ends, which also undoes
// any xmodmap change made meanwhile.
class ScopedKeyboardLayout
{
public:
    ScopedKeyboardLayout(const QString &display, const QString &layout, const QString &options = {});
    ~ScopedKeyboardLayout();

    // Whether setxkbmap took the layout.
    bool isSet() const { return m_set; }

private:
    bool set(const QString &layout, const QString &options);

    QString m_display;
    bool m_set;
};
