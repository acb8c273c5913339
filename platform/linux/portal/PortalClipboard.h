#pragma once

#include "Clipboard.h"

#include <QDBusMessage>
#include <QObject>
#include <QString>

namespace platform::portal {

class RemoteDesktopSession;

// The clipboard through the portal's Clipboard interface, on the RemoteDesktop session (GNOME,
// whose compositor offers no data control): the session owns the selection, and the text is
// written to each program that pastes it, through the file the portal hands out for that
// transfer, for as long as the session owns the selection. Without a started session with the
// clipboard nothing is copied. GUI thread.
class PortalClipboard final : public QObject, public Clipboard
{
    Q_OBJECT

public:
    explicit PortalClipboard(RemoteDesktopSession &session);

    void clear() override;
    // Answers whether the portal took the selection.
    bool writeText(const QString &text) override;

    // The types offered, plain UTF-8 text under the names programs ask for.
    static QStringList mimeTypes();

private Q_SLOTS:
    void transferRequested(const QDBusMessage &signal);

private:
    void finishTransfer(uint serial, bool written);
    bool isOurs(const QDBusMessage &signal) const;

    RemoteDesktopSession &m_session;
    QByteArray m_text; // UTF-8; empty when there is nothing to give
};

}
