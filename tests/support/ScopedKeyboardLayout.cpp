/*
 * Sets a display's keyboard layout and XKB options through setxkbmap for an object's life, and
 * puts back plain "us" on destruction; the constructor keeps whether the first call succeeded.
 */
#include "ScopedKeyboardLayout.h"

#include <QProcess>

using namespace Qt::StringLiterals;

ScopedKeyboardLayout::ScopedKeyboardLayout(const QString &display, const QString &layout, const QString &options)
    : m_display(display), m_set(set(layout, options))
{
}

ScopedKeyboardLayout::~ScopedKeyboardLayout()
{
    set(u"us"_s, {});
}

bool ScopedKeyboardLayout::set(const QString &layout, const QString &options)
{
    // An empty -option clears those set before; the next one adds.
    QStringList arguments{u"-display"_s, m_display, u"-layout"_s, layout, u"-option"_s, u""_s};
    // Without options, only the clearing -option is passed, so the layout ends up with none.
    if (!options.isEmpty())
        arguments << u"-option"_s << options;
    return QProcess::execute(u"setxkbmap"_s, arguments) == 0;
}
