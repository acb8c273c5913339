#pragma once

#include <QString>

#include <optional>

namespace platform {

// A modal dialog in which the user picks where to save a file of one type.
class SaveDialog
{
public:
    struct FileType
    {
        QString name;   // e.g. "WAV audio"
        QString suffix; // without the dot, e.g. "wav"
    };

    virtual ~SaveDialog() = default;

    // Blocks until the user answers; the chosen path, or nothing when the user cancels.
    virtual std::optional<QString> chooseLocation(const QString &proposedName, const FileType &type) = 0;
};

}
