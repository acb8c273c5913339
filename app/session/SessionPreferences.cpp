#include "session/SessionPreferences.h"

#include "session/PreferenceStore.h"

#include <limits>

using namespace Qt::StringLiterals;

namespace {
using Name = SessionPreferences::Name;

enum class Form { text, flag, shortcut };

struct Entry
{
    Name name;
    QString key;
    Form form;
    QVariant fallback;
    // Whether the value is read from the store also when nothing is written to it.
    bool readWithoutPersisting;
    // Whether the value read at start is written back at once, so the file names the route taken.
    bool writtenAtStart;
    // A stored string longer than this reads as none stored.
    qsizetype lengthLimit = std::numeric_limits<qsizetype>::max();
};

// In the order they are read at start. A language is a short code (the longest tags in use have
// about 35 characters); anything longer in the settings file is no language.
const std::array<Entry, size_t(Name::count)> entries{{
    {Name::language, u"language"_s, Form::text, u"de"_s, true, false, 35},
    {Name::vocabulary, u"vocabulary"_s, Form::text, QString(), true, false},
    {Name::autoPaste, u"autoPaste"_s, Form::flag, false, true, false},
    {Name::shortcut, u"dictationShortcut"_s, Form::shortcut,
     DictationShortcut(DictationShortcut::rightCommand).rawValue(), false, false},
    {Name::useSubscription, u"useSubscription"_s, Form::flag, false, false, true},
}};

const Entry &entry(Name name)
{
    return entries[size_t(name)];
}
}

SessionPreferences::SessionPreferences(PreferenceStore &store, bool persist) : m_store(store), m_persist(persist)
{
    for (const Entry &e : entries) {
        Q_ASSERT(&entry(e.name) == &e);
        m_values[size_t(e.name)] = read(e.name);
    }
    for (const Entry &e : entries) {
        if (e.writtenAtStart)
            assign(e.name, m_values[size_t(e.name)]);
    }
}

QVariant SessionPreferences::read(Name name) const
{
    const Entry &e = entry(name);
    if (!m_persist && !e.readWithoutPersisting)
        return e.fallback;
    switch (e.form) {
    case Form::text:
        return m_store.string(e.key, e.lengthLimit).value_or(e.fallback.toString());
    case Form::flag:
        return m_store.boolean(e.key);
    case Form::shortcut:
        // A stored name of no shortcut falls back without being written over.
        return DictationShortcut::restored(m_store.string(e.key)).rawValue();
    }
    return e.fallback;
}

bool SessionPreferences::assign(Name name, const QVariant &value)
{
    QVariant &field = m_values[size_t(name)];
    const bool changed = field != value;
    field = value;
    if (m_persist) {
        const Entry &e = entry(name);
        if (e.form == Form::flag)
            m_store.setBoolean(e.key, value.toBool());
        else
            m_store.setString(e.key, value.toString());
    }
    return changed;
}

QString SessionPreferences::language() const
{
    return m_values[size_t(Name::language)].toString();
}

QString SessionPreferences::vocabulary() const
{
    return m_values[size_t(Name::vocabulary)].toString();
}

bool SessionPreferences::autoPaste() const
{
    return m_values[size_t(Name::autoPaste)].toBool();
}

bool SessionPreferences::useSubscription() const
{
    return m_values[size_t(Name::useSubscription)].toBool();
}

DictationShortcut SessionPreferences::shortcutChoice() const
{
    return DictationShortcut::restored(m_values[size_t(Name::shortcut)].toString());
}

bool SessionPreferences::setLanguage(const QString &language)
{
    return assign(Name::language, language);
}

bool SessionPreferences::setVocabulary(const QString &vocabulary)
{
    return assign(Name::vocabulary, vocabulary);
}

bool SessionPreferences::setAutoPaste(bool autoPaste)
{
    return assign(Name::autoPaste, autoPaste);
}

bool SessionPreferences::setUseSubscription(bool useSubscription)
{
    return assign(Name::useSubscription, useSubscription);
}

bool SessionPreferences::setShortcutChoice(DictationShortcut choice)
{
    return assign(Name::shortcut, choice.rawValue());
}
