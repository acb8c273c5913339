#include "session/SettingsFileCheck.h"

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

// Whether a value of the file starts with "@" and a name, the form the settings library reads as
// a serialized value ("@Variant(…)", "@ByteArray(…)", …). The program stores only strings and
// booleans, and writes a string that starts with "@" as "@@…"; a serialized value is parsed
// before anything can bound it (a deeply nested one exhausts the stack), so its file is never
// handed to the library. A value is a comma-separated list of elements, each perhaps quoted.
bool holdsSerializedValue(const QByteArray &bytes)
{
    enum class Position { key, elementStart, element };
    Position position = Position::key;
    bool quoted = false;
    bool lineStart = true;
    const auto isLineEnd = [&bytes](qsizetype i) { return bytes.at(i) == '\n' || bytes.at(i) == '\r'; };
    const auto skipToLineEnd = [&](qsizetype &i) {
        while (i + 1 < bytes.size() && !isLineEnd(i + 1))
            ++i;
    };
    // Past a backslash at `i`: the escaped character, or the line end it continues the line over.
    const auto skipEscape = [&](qsizetype &i) {
        ++i;
        if (i + 1 < bytes.size() && isLineEnd(i) && isLineEnd(i + 1) && bytes.at(i) != bytes.at(i + 1))
            ++i;
    };
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if (isLineEnd(i)) {
            position = Position::key;
            quoted = false;
            lineStart = true;
            continue;
        }
        if ((lineStart && c == '[') || (c == ';' && !quoted)) {
            // A section header or a comment: nothing after it on this line is a value ("#" starts
            // no comment for the library).
            skipToLineEnd(i);
            continue;
        }
        lineStart = false;
        switch (position) {
        case Position::key:
            if (c == '=')
                position = Position::elementStart;
            else if (c == '\\')
                skipEscape(i);
            break;
        case Position::elementStart:
            if (!quoted && (c == ' ' || c == '\t'))
                break; // the library trims unquoted elements
            if (c == '\\' && i + 1 < bytes.size() && isLineEnd(i + 1)) {
                skipEscape(i); // a value continued on the next line starts there
                break;
            }
            if (c == '"' && !quoted) {
                quoted = true;
                break;
            }
            position = Position::element;
            if (c == '@') {
                if (i + 1 >= bytes.size() || bytes.at(i + 1) != '@')
                    return true;
                ++i; // "@@": a string that starts with "@"
                break;
            }
            [[fallthrough]];
        case Position::element:
            if (c == '\\') {
                skipEscape(i);
            } else if (c == '"') {
                quoted = !quoted;
            } else if (c == ',' && !quoted) {
                position = Position::elementStart;
            }
            break;
        }
    }
    return false;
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
    if (bytes.size() > maximumSize || !isUtf8Text(bytes) || holdsSerializedValue(bytes))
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
