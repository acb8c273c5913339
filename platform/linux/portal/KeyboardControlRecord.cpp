/*
 * Keeps a remembered keyboard-control grant in a small file: a fixed first line, then the restore
 * token on the next line. load() rejects anything oversized, headerless or holding unprintable or
 * space characters; save() checks the token the same way and replaces the file whole.
 */
#include "KeyboardControlRecord.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace platform::portal {

namespace {
const QByteArray header = "granted\n";
// Portals hand out tokens of a few dozen characters; anything much longer is not one of theirs.
constexpr qint64 largestFile = 4096;

// An empty token passes, since all_of over nothing is true.
bool isTokenText(const QString &token)
{
    return std::all_of(token.cbegin(), token.cend(), [](QChar c) { return c.isPrint() && !c.isSpace(); });
}
}

KeyboardControlRecord::KeyboardControlRecord(QString filePath) : m_filePath(std::move(filePath)) {}

QString KeyboardControlRecord::defaultPath(const QString &appId)
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // XDG_STATE_HOME must be absolute; a relative one is ignored, as every desktop program does.
    if (state.isEmpty() || QDir::isRelativePath(state))
        state = QDir::homePath() + u"/.local/state"_s;
    return state + u'/' + appId + u"/keyboard-control"_s;
}

std::optional<QString> KeyboardControlRecord::load() const
{
    QFile file(m_filePath);
    // size() of a missing file is 0, so a missing file is turned away by open() instead.
    if (file.size() > largestFile || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // One byte past the limit keeps the read bounded even if the file grew after the size check.
    const QByteArray content = file.read(largestFile + 1);
    if (!content.startsWith(header))
        return std::nullopt;
    // trimmed() drops the newline save() appends, so "granted\n" alone loads as an empty token.
    QString token = QString::fromUtf8(content.mid(header.size())).trimmed();
    if (!isTokenText(token))
        return std::nullopt;
    return token;
}

bool KeyboardControlRecord::save(const QString &restoreToken) const
{
    // mkpath creates the state folder and its parents where they are missing.
    if (!isTokenText(restoreToken) || !QDir().mkpath(QFileInfo(m_filePath).absolutePath()))
        return false;
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Owner read and write only; QSaveFile writes a temporary file, and commit() puts it in place.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(header + restoreToken.toUtf8() + '\n');
    return file.commit();
}

void KeyboardControlRecord::forget() const
{
    // A missing file is not an error here; the result is ignored.
    QFile::remove(m_filePath);
}

}
