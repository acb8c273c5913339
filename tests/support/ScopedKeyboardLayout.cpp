#include "ScopedKeyboardLayout.h"

#include <QProcess>

using namespace Qt::StringLiterals;

ScopedKeyboardLayout::ScopedKeyboardLayout(const QString &display, const QString &layout)
    : m_display(display), m_set(set(layout))
{
}

ScopedKeyboardLayout::~ScopedKeyboardLayout()
{
    set(u"us"_s);
}

bool ScopedKeyboardLayout::set(const QString &layout)
{
    return QProcess::execute(u"setxkbmap"_s, {u"-display"_s, m_display, u"-layout"_s, layout}) == 0;
}
