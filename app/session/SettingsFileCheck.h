#pragma once

#include <QString>

#include <optional>

// Whether the file at a path may be read as the program's settings file, and how a file that
// may not is kept aside, so that neither its contents are trusted nor the first save destroys it.
namespace SettingsFileCheck {

// Far above anything the program writes (a short language, a vocabulary, three choices), and
// small enough that reading it costs little.
constexpr qint64 maximumSize = 1 << 20;

enum class Verdict {
    absent,
    settings,
    notSettings, // larger than maximumSize, not a readable file, not UTF-8 text, or not in the settings format
};

Verdict examine(const QString &path);

// Renames the file to "<path>.unreadable" ("<path>.unreadable-2" … when that name is taken).
// Answers the new path, or nothing when the file could not be moved.
std::optional<QString> keepAside(const QString &path);

}
