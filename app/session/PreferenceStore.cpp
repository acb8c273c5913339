#include "PreferenceStore.h"

#include <QSettings>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

PreferenceStore::PreferenceStore(QSettings &settings)
    : m_settings(settings)
{
}

PreferenceStore::PreferenceStore(std::unique_ptr<QSettings> owned)
    : m_owned(std::move(owned)), m_settings(*m_owned)
{
}

PreferenceStore::~PreferenceStore() = default;

std::unique_ptr<PreferenceStore> PreferenceStore::openDefault()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    auto settings = std::make_unique<QSettings>(folder + u"/Voxtrel/Voxtrel.conf"_s, QSettings::IniFormat);
    return std::unique_ptr<PreferenceStore>(new PreferenceStore(std::move(settings)));
}

std::optional<QString> PreferenceStore::string(const QString &key) const
{
    QVariant value = m_settings.value(key);
    if (!value.isValid())
        return std::nullopt;
    // An unquoted value with commas, as a hand-edited file may hold, reads back as a list.
    if (value.userType() == QMetaType::QStringList)
        return value.toStringList().join(u", "_s);
    return value.toString();
}

bool PreferenceStore::boolean(const QString &key) const
{
    return m_settings.value(key, false).toBool();
}

void PreferenceStore::setString(const QString &key, const QString &value)
{
    m_settings.setValue(key, value);
}

void PreferenceStore::setBoolean(const QString &key, bool value)
{
    m_settings.setValue(key, value);
}
