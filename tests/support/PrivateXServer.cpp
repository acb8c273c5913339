/*
 * Starts Xvfb, which picks its own free display and writes the number to standard output, then
 * reads that number as the display name. kill() ends the server at once, and the destructor uses
 * it.
 */
#include "PrivateXServer.h"

#include <QDeadlineTimer>

using namespace Qt::StringLiterals;

PrivateXServer::PrivateXServer()
{
    // -displayfd 1: the server picks a free display and writes its number to stdout once it
    // accepts connections.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.setStandardErrorFile(QProcess::nullDevice());
    m_process.start(u"Xvfb"_s, {u"-displayfd"_s, u"1"_s, u"-screen"_s, u"0"_s, u"640x480x24"_s, u"-nolisten"_s, u"tcp"_s});
    const QDeadlineTimer deadline(10000);
    QByteArray output;
    // Reads until a full line arrives, 10 s pass or Xvfb exits. Output "5\n" gives ":5"; otherwise
    // the display stays empty.
    while (!output.contains('\n') && !deadline.hasExpired() && m_process.state() != QProcess::NotRunning) {
        m_process.waitForReadyRead(100);
        output += m_process.readAllStandardOutput();
    }
    if (output.contains('\n'))
        m_display = u":"_s + QString::fromLatin1(output.trimmed());
}

PrivateXServer::~PrivateXServer()
{
    kill();
}

void PrivateXServer::kill()
{
    // A server that has already ended needs no kill.
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(5000);
}
