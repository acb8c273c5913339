#pragma once

#include "DictationShortcut.h"

#include <QString>
#include <QVariant>

#include <array>

class PreferenceStore;

// The dictation choices the user makes in the settings: the language, the vocabulary, auto-paste,
// the speech route (own key or subscription) and the shortcut. One table in the source names each
// one's key, stored form and default. Reads the store once when made; writes each assignment back.
class SessionPreferences
{
public:
    // `store` must outlive this. Without `persist` nothing is written, and only the language, the
    // vocabulary and auto-paste are read: the route and the shortcut start at their defaults.
    SessionPreferences(PreferenceStore &store, bool persist);

    QString language() const;
    QString vocabulary() const;
    bool autoPaste() const;
    bool useSubscription() const;
    DictationShortcut shortcutChoice() const;

    // Each assignment is written to the store (when persisting), changed or not; each answers
    // whether the value changed.
    bool setLanguage(const QString &language);
    bool setVocabulary(const QString &vocabulary);
    bool setAutoPaste(bool autoPaste);
    bool setUseSubscription(bool useSubscription);
    bool setShortcutChoice(DictationShortcut choice);

    enum class Name { language, vocabulary, autoPaste, shortcut, useSubscription, count };

private:
    QVariant read(Name name) const;
    bool assign(Name name, const QVariant &value);

    PreferenceStore &m_store;
    const bool m_persist;
    // In the store's forms: strings, booleans, and the shortcut by its raw value.
    std::array<QVariant, size_t(Name::count)> m_values;
};
