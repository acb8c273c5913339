#pragma once

#include <QString>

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

    // The program's INI file in the XDG config folder.
    static std::unique_ptr<PreferenceStore> openDefault();

    // Nothing when no string is stored under `key`.
    std::optional<QString> string(const QString &key) const;
    // false when nothing is stored under `key`.
    bool boolean(const QString &key) const;
    void setString(const QString &key, const QString &value);
    void setBoolean(const QString &key, bool value);

private:
    std::unique_ptr<QSettings> m_owned;
    QSettings &m_settings;

    PreferenceStore(std::unique_ptr<QSettings> owned);
};
