#pragma once

#include <QString>

// Sets the keyboard layout of a display with setxkbmap, and "us" again when it ends.
class ScopedKeyboardLayout
{
public:
    ScopedKeyboardLayout(const QString &display, const QString &layout);
    ~ScopedKeyboardLayout();

    // Whether setxkbmap took the layout.
    bool isSet() const { return m_set; }

private:
    bool set(const QString &layout);

    QString m_display;
    bool m_set;
};
