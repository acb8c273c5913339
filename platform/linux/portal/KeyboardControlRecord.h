#pragma once

#include <QString>

#include <optional>

namespace platform::portal {

// What the program remembers of the desktop's keyboard-control consent from one run to the next:
// that the user granted it, and the restore token with which the desktop lets a new session start
// without asking again. A file in the program's state folder: the token is no secret, but it is
// no setting either. A missing, unreadable or malformed file means nothing is remembered.
class KeyboardControlRecord
{
public:
    explicit KeyboardControlRecord(QString filePath);

    // $XDG_STATE_HOME (or ~/.local/state) / appId / keyboard-control.
    static QString defaultPath(const QString &appId);

    // The remembered grant: its restore token, empty where the desktop gave none.
    std::optional<QString> load() const;
    // Remembers a grant, replacing the file whole; false when it could not be written.
    bool save(const QString &restoreToken) const;
    void forget() const;

    const QString &filePath() const { return m_filePath; }

private:
    QString m_filePath;
};

}
