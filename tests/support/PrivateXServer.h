#pragma once

#include <QProcess>
#include <QString>

// An Xvfb of a test's own, for what must not happen to the shared display (such as the server
// going away). Started by the constructor; display() is empty when it did not start.
class PrivateXServer
{
public:
    PrivateXServer();
    ~PrivateXServer();

    QString display() const { return m_display; }
    // Ends the server at once, as a crash or a logout would.
    void kill();

private:
    QProcess m_process;
    QString m_display;
};
