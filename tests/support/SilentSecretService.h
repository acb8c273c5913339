#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>

#include <atomic>

// A Secret Service that has gone wrong: it owns the service's name on a bus and takes every call
// on every object, but never answers one.
class SilentSecretService final : public QDBusVirtualObject
{
public:
    // Serves on `connection`, which must stay open as long as this object.
    explicit SilentSecretService(QDBusConnection connection);
    ~SilentSecretService() override;

    // Whether it owns the name and has its objects in place.
    bool isServing() const { return m_serving; }
    // The calls it took so far, on this object's thread.
    int callsTaken() const { return m_calls; }

    QString introspect(const QString &path) const override;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

private:
    QDBusConnection m_connection;
    bool m_serving = false;
    std::atomic<int> m_calls = 0;
};
