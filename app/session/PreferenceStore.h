#pragma once

#include <QHash>
#include <QString>
#include <QVariant>

#include <limits>
#include <memory>
#include <optional>

class QSettings;

// The user's dictation preferences as keys in a settings file: strings and booleans.
class PreferenceStore
{
public:
    // Uses `settings` (not owned), for example a file of a test's own.
    explicit PreferenceStore(QSettings &settings);
    ~PreferenceStore();

    // The settings file at `path`. A file that is not a settings file (SettingsFileCheck) is
    // neither read nor written over: it is kept aside under another name and the store starts
    // empty; when it cannot be moved, the store keeps what it is given in memory only.
    static std::unique_ptr<PreferenceStore> open(const QString &path);
    // The program's INI file in the XDG config folder, opened as above.
    static std::unique_ptr<PreferenceStore> openDefault();

    // Nothing when no string is stored under `key`, or when the stored one is longer than
    // `maximumLength`.
    std::optional<QString> string(const QString &key,
                                  qsizetype maximumLength = std::numeric_limits<qsizetype>::max()) const;
    // false when nothing is stored under `key`.
    bool boolean(const QString &key) const;
    void setString(const QString &key, const QString &value);
    void setBoolean(const QString &key, bool value);

    // Whether what is set reaches a file; false only for the in-memory store above.
    bool persistent() const { return m_settings != nullptr; }

private:
    PreferenceStore(std::unique_ptr<QSettings> owned);
    PreferenceStore() = default; // in memory only

    QVariant value(const QString &key) const;
    void setValue(const QString &key, const QVariant &value);

    std::unique_ptr<QSettings> m_owned;
    QSettings *m_settings = nullptr;
    QHash<QString, QVariant> m_inMemory;
};
