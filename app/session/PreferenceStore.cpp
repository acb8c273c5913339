/*
 * Keeps preferences in a QSettings file or, when no file can be used, in a hash in memory. A null
 * m_settings selects the hash in value and setValue, and every typed accessor goes through those
 * two. open decides which: a path that SettingsFileCheck judges not a settings file and that
 * cannot be kept aside gets the memory-only store, every other path an INI-format QSettings owned
 * by the store.
 */
#include "session/PreferenceStore.h"

#include "session/SettingsFileCheck.h"

#include <QSettings>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

PreferenceStore::PreferenceStore(QSettings &settings)
    : m_settings(&settings)
{
}

// m_owned is declared before m_settings, so it is initialised first and get() yields the new
// object rather than null.
PreferenceStore::PreferenceStore(std::unique_ptr<QSettings> owned)
    : m_owned(std::move(owned)), m_settings(m_owned.get())
{
}

PreferenceStore::~PreferenceStore() = default;

std::unique_ptr<PreferenceStore> PreferenceStore::open(const QString &path)
{
    using SettingsFileCheck::Verdict;
    // keepAside runs only for a file judged not a settings file; when it succeeds, the path is
    // opened as a settings file like any other.
    if (SettingsFileCheck::examine(path) == Verdict::notSettings && !SettingsFileCheck::keepAside(path))
        return std::unique_ptr<PreferenceStore>(new PreferenceStore());
    return std::unique_ptr<PreferenceStore>(new PreferenceStore(std::make_unique<QSettings>(path, QSettings::IniFormat)));
}

std::unique_ptr<PreferenceStore> PreferenceStore::openDefault()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return open(folder + u"/Voxtrel/Voxtrel.conf"_s);
}

QVariant PreferenceStore::value(const QString &key) const
{
    return m_settings ? m_settings->value(key) : m_inMemory.value(key);
}

void PreferenceStore::setValue(const QString &key, const QVariant &value)
{
    if (m_settings)
        m_settings->setValue(key, value);
    else
        m_inMemory.insert(key, value);
}

std::optional<QString> PreferenceStore::string(const QString &key, qsizetype maximumLength) const
{
    const QVariant stored = value(key);
    if (!stored.isValid())
        return std::nullopt;
    // An unquoted value with commas, as a hand-edited file may hold, reads back as a list.
    const QString text = stored.userType() == QMetaType::QStringList ? stored.toStringList().join(u", "_s)
                                                                      : stored.toString();
    // The limit is checked on the joined text, so a list counts the separators inserted between
    // its items.
    if (text.size() > maximumLength)
        return std::nullopt;
    return text;
}

bool PreferenceStore::boolean(const QString &key) const
{
    const QVariant stored = value(key);
    // An INI file gives values back as strings, and toBool reads a string as false only when it is
    // empty, "0" or "false".
    return stored.isValid() && stored.toBool();
}

void PreferenceStore::setString(const QString &key, const QString &value)
{
    setValue(key, value);
}

void PreferenceStore::setBoolean(const QString &key, bool value)
{
    setValue(key, value);
}
