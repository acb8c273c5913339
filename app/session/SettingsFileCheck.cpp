#include "SettingsFileCheck.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace {
constexpr int maximumAsideNames = 100;

bool isUtf8Text(const QByteArray &bytes)
{
    if (bytes.contains('\0'))
        return false;
    QStringDecoder utf8(QStringConverter::Utf8);
    const QString text = utf8.decode(bytes); // decodes only when converted
    return !utf8.hasError();
}
}

SettingsFileCheck::Verdict SettingsFileCheck::examine(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return Verdict::absent;
    if (!info.isFile() || info.size() > maximumSize)
        return Verdict::notSettings;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Verdict::notSettings;
    // The size is read again: the file may have grown since it was looked at.
    const QByteArray bytes = file.read(maximumSize + 1);
    if (bytes.size() > maximumSize || !isUtf8Text(bytes))
        return Verdict::notSettings;
    const QSettings settings(path, QSettings::IniFormat);
    (void)settings.allKeys(); // the file is parsed on first use; status() alone reads nothing
    return settings.status() == QSettings::NoError ? Verdict::settings : Verdict::notSettings;
}

std::optional<QString> SettingsFileCheck::keepAside(const QString &path)
{
    for (int number = 1; number <= maximumAsideNames; ++number) {
        const QString aside = number == 1 ? path + u".unreadable"_s : path + u".unreadable-%1"_s.arg(number);
        const QFileInfo target(aside);
        if (target.exists() || target.isSymLink())
            continue;
        if (QFile::rename(path, aside))
            return aside;
        return std::nullopt; // a free name was refused: the folder does not let the file move
    }
    return std::nullopt;
}
