#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace platform {

// What the program needs to know of one application's desktop entry.
struct DesktopEntry
{
    QString id; // the desktop file id, such as "org.gnome.Console"
    QStringList categories;
};

// The desktop entries of the installed applications, found the way desktops find the entry of a
// window: by StartupWMClass, else by a desktop file id equal to the window class or app id. The
// folders are read once and again only when one of them has changed. Not thread-safe.
class DesktopEntryIndex
{
public:
    // `applicationFolders` in order of precedence: an entry shadows those with its id in later
    // folders, and one with Hidden=true hides them.
    explicit DesktopEntryIndex(QStringList applicationFolders);

    // $XDG_DATA_HOME/applications, then applications/ in each of $XDG_DATA_DIRS, with the
    // defaults of the XDG base directory rules for either when it is unset or empty.
    static QStringList standardApplicationFolders();

    // The entry for a window class or Wayland app id, case ignored; none for an empty name.
    std::optional<DesktopEntry> find(const QString &windowClassOrAppId);

private:
    struct Folder
    {
        QString path;
        QDateTime modified; // invalid while the folder does not exist
        QDateTime readAt;
    };

    void refreshIfChanged();
    void read();
    void readFolder(const QString &path, const QString &idPrefix, QHash<QString, bool> &seenIds);

    QStringList m_applicationFolders;
    bool m_read = false;
    std::vector<Folder> m_folders; // every folder read, with its subfolders
    std::vector<DesktopEntry> m_entries;
    QHash<QString, qsizetype> m_byId;      // lower-case id → index into m_entries
    QHash<QString, qsizetype> m_byWmClass; // lower-case StartupWMClass → index into m_entries
};

}
