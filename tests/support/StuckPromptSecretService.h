#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>

#include <atomic>

// A Secret Service that has gone wrong at its prompt: it answers what a store call needs to reach
// the unlock prompt of its one collection (locked, holding nothing), takes the prompt and its
// dismissal, and never says that the prompt has completed. Any other call fails at once.
class StuckPromptSecretService final : public QDBusVirtualObject
{
public:
    // Serves on `connection`, which must stay open as long as this object.
    explicit StuckPromptSecretService(QDBusConnection connection);
    ~StuckPromptSecretService() override;

    // Whether it owns the name and has its objects in place.
    bool isServing() const { return m_serving; }
    // The prompts shown and the dismissals asked for so far, on this object's thread.
    int promptsShown() const { return m_prompts; }
    int dismissals() const { return m_dismissals; }

    QString introspect(const QString &path) const override;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

private:
    QDBusConnection m_connection;
    bool m_serving = false;
    std::atomic<int> m_prompts = 0;
    std::atomic<int> m_dismissals = 0;
};
