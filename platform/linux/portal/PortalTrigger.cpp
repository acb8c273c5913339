/*
 * Builds the portal trigger string for a chord's modifiers, and checks a desktop's description of
 * a bound trigger against such a string by reducing both to an upper-cased set of key names, with
 * known aliases folded into one name.
 */
#include "PortalTrigger.h"

#include <QSet>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace platform::portal {

namespace {
QSet<QString> keyNames(const QString &trigger)
{
    static const QHash<QString, QString> aliases{
        {u"CONTROL"_s, u"CTRL"_s}, {u"META"_s, u"LOGO"_s}, {u"SUPER"_s, u"LOGO"_s}, {u"WIN"_s, u"LOGO"_s},
        {u"PRIMARY"_s, u"CTRL"_s}, {u"MOD1"_s, u"ALT"_s}, {u"MOD4"_s, u"LOGO"_s}};
    QSet<QString> names;
    // GTK's accelerator notation writes the modifiers as <Control><Alt>space.
    const QStringList parts = trigger.toUpper().remove(u'<').replace(u'>', u'+').split(u'+', Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        const QString name = part.trimmed();
        names.insert(aliases.value(name, name));
    }
    return names;
}
}

QString preferredTrigger(HotKeyRegistration::Modifiers modifiers)
{
    using Modifier = HotKeyRegistration::Modifier;
    QStringList keys;
    if (modifiers.testFlag(Modifier::command))
        keys << u"LOGO"_s;
    if (modifiers.testFlag(Modifier::control))
        keys << u"CTRL"_s;
    if (modifiers.testFlag(Modifier::option))
        keys << u"ALT"_s;
    if (modifiers.testFlag(Modifier::shift))
        keys << u"SHIFT"_s;
    // The lower-case name still matches, since keyNames upper-cases both sides.
    keys << u"space"_s;
    return keys.join(u'+');
}

bool describesTrigger(const QString &description, const QString &trigger)
{
    return keyNames(description) == keyNames(trigger);
}

}
