#include "DesktopEntryIndex.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace platform {

namespace {
struct ParsedEntry
{
    QStringList categories;
    QString startupWmClass;
    bool hidden = false;
};

// Real entries stay far below this even with every translation; a larger file is no entry.
constexpr qint64 largestEntry = 1 << 20;

// The keys of the [Desktop Entry] group that matter here; the other groups (desktop actions)
// and localised keys are skipped. An unreadable file is an entry with no categories.
ParsedEntry parse(const QString &path)
{
    ParsedEntry entry;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > largestEntry)
        return entry;
    const QByteArray content = file.readAll();
    bool inMainGroup = false;
    for (qsizetype start = 0; start < content.size();) {
        qsizetype end = content.indexOf('\n', start);
        if (end < 0)
            end = content.size();
        const QByteArray line = content.sliced(start, end - start).trimmed();
        start = end + 1;
        if (line.startsWith('[')) {
            if (inMainGroup)
                break;
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup || line.startsWith('#'))
            continue;
        const qsizetype equals = line.indexOf('=');
        if (equals <= 0)
            continue;
        const QByteArray key = line.left(equals).trimmed();
        const QByteArray value = line.mid(equals + 1).trimmed();
        if (key == "Categories") {
            entry.categories.clear();
            for (const QByteArray &category : value.split(';')) {
                if (!category.isEmpty())
                    entry.categories.append(QString::fromUtf8(category));
            }
        } else if (key == "StartupWMClass") {
            entry.startupWmClass = QString::fromUtf8(value);
        } else if (key == "Hidden") {
            entry.hidden = value == "true";
        }
    }
    return entry;
}

// File times advance in clock ticks of a few milliseconds, so a file added in the tick in which
// its folder was read leaves the folder's time as it was read; such a folder is read again until
// this much later.
constexpr qint64 sameTickMs = 1000;

QDateTime modifiedTime(const QString &folder)
{
    const QFileInfo info(folder);
    return info.isDir() ? info.lastModified() : QDateTime();
}

QStringList searchPath(const char *variable, const QStringList &fallback)
{
    QStringList folders;
    for (const QString &folder : qEnvironmentVariable(variable).split(u':', Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(folder))
            folders.append(folder);
    }
    return folders.isEmpty() ? fallback : folders;
}
}

DesktopEntryIndex::DesktopEntryIndex(QStringList applicationFolders) : m_applicationFolders(std::move(applicationFolders))
{
}

QStringList DesktopEntryIndex::standardApplicationFolders()
{
    QStringList applications{searchPath("XDG_DATA_HOME", {QDir::homePath() + u"/.local/share"_s}).constFirst()
                             + u"/applications"_s};
    for (const QString &dataFolder : searchPath("XDG_DATA_DIRS", {u"/usr/local/share"_s, u"/usr/share"_s}))
        applications.append(dataFolder + u"/applications"_s);
    return applications;
}

std::optional<DesktopEntry> DesktopEntryIndex::find(const QString &windowClassOrAppId)
{
    if (windowClassOrAppId.isEmpty())
        return std::nullopt;
    refreshIfChanged();
    const QString key = windowClassOrAppId.toLower();
    if (const auto found = m_byWmClass.constFind(key); found != m_byWmClass.cend())
        return m_entries[size_t(*found)];
    if (const auto found = m_byId.constFind(key); found != m_byId.cend())
        return m_entries[size_t(*found)];
    return std::nullopt;
}

void DesktopEntryIndex::refreshIfChanged()
{
    bool changed = !m_read;
    for (const Folder &folder : m_folders) {
        if (changed)
            break;
        changed = modifiedTime(folder.path) != folder.modified
            || (folder.modified.isValid() && folder.modified.msecsTo(folder.readAt) < sameTickMs);
    }
    if (changed)
        read();
}

void DesktopEntryIndex::read()
{
    m_read = true;
    m_folders.clear();
    m_entries.clear();
    m_byId.clear();
    m_byWmClass.clear();
    QHash<QString, bool> seenIds; // also the ids a hidden entry removed
    for (const QString &folder : m_applicationFolders)
        readFolder(folder, QString(), seenIds);
}

void DesktopEntryIndex::readFolder(const QString &path, const QString &idPrefix, QHash<QString, bool> &seenIds)
{
    // Watched even while missing, so that a folder made later is read.
    m_folders.push_back({path, modifiedTime(path), QDateTime::currentDateTimeUtc()});
    const QDir folder(path);
    if (!folder.exists())
        return;
    for (const QFileInfo &file : folder.entryInfoList({u"*.desktop"_s}, QDir::Files | QDir::Readable, QDir::Name)) {
        const QString id = idPrefix + file.completeBaseName();
        const QString key = id.toLower();
        if (seenIds.contains(key))
            continue;
        seenIds.insert(key, true);
        ParsedEntry parsed = parse(file.filePath());
        if (parsed.hidden)
            continue;
        m_entries.push_back({id, std::move(parsed.categories)});
        const qsizetype index = qsizetype(m_entries.size() - 1);
        m_byId.insert(key, index);
        if (!parsed.startupWmClass.isEmpty() && !m_byWmClass.contains(parsed.startupWmClass.toLower()))
            m_byWmClass.insert(parsed.startupWmClass.toLower(), index);
    }
    // Entries in subfolders have the subfolder in their id: kde4/konsole.desktop is kde4-konsole.
    // Linked folders are left out, as a link back up would never end.
    for (const QString &subfolder : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name))
        readFolder(folder.filePath(subfolder), idPrefix + subfolder + u'-', seenIds);
}

}
