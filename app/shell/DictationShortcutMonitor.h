#pragma once

#include "AccessibilityTrust.h"
#include "Clock.h"
#include "DictationShortcut.h"
#include "HotKeyRegistration.h"
#include "InputEventMonitor.h"
#include "shell/ShortcutLimits.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

// Turns the chosen shortcut into one signal, whatever application is in front: a chord through the
// system-wide hot key, a modifier tap by watching input everywhere. Reports after every change and
// every two seconds whether the shortcut can work and, when the system refused the chord, why.
// Lives on the GUI thread. Destroying it removes whatever it installed.
class DictationShortcutMonitor final : public QObject
{
    Q_OBJECT

public:
    struct Services
    {
        platform::HotKeyRegistration &hotKeys;
        platform::InputEventMonitor &globalEvents; // input meant for other applications
        platform::InputEventMonitor &localEvents;  // input meant for this program
        platform::AccessibilityTrust &accessibility;
        Clock &clock;
        // Where the session forbids a kind of shortcut, nothing of that kind is installed and
        // its advice is the error.
        ShortcutLimits limits = {};
    };
    static QString unavailableMessage();

    explicit DictationShortcutMonitor(Services services, QObject *parent = nullptr);
    ~DictationShortcutMonitor() override;

    void start(DictationShortcut choice);
    // Switches to another shortcut; any time after start().
    void configure(DictationShortcut choice);
    // Removes everything start() and configure() installed; reports nothing.
    void stop();
    // Forgets a press in progress, of a modifier tap or of the chord, so that its release after
    // the machine wakes does not count.
    void resetPress();

    DictationShortcut choice() const { return m_choice; }

Q_SIGNALS:
    // The user pressed the shortcut. A receiver may stop or reconfigure the monitor.
    void triggered();
    // Whether the shortcut can work and, when the system refused the chord, why; on every check,
    // also when nothing changed.
    void availabilityReported(bool available, const std::optional<QString> &error);
    // The keys the desktop bound for the chosen chord in its own words, where they differ from
    // the chord; empty otherwise. Reported with every availability report.
    void boundTriggerReported(const QString &trigger);

private:
    void handle(const platform::InputEventMonitor::Event &event);
    void handleHotKey(platform::HotKeyRegistration::Transition transition);
    void refreshGlobalMonitor();
    const std::optional<QString> &limitFor(DictationShortcut choice) const;
    std::optional<QString> claimProblem(platform::HotKeyRegistration::Claim claim) const;
    platform::InputEventMonitor::Handler eventHandler();

    Services m_services;

    std::unique_ptr<platform::Installation> m_globalMonitor;
    std::unique_ptr<platform::Installation> m_localMonitor;
    std::optional<TaskHandle> m_permissionTimer;
    CommandTap m_detector;
    DictationShortcut m_choice = DictationShortcut::rightCommand;
    std::unique_ptr<platform::Installation> m_hotKey;
    std::unique_ptr<platform::Installation> m_hotKeyHandler;
    std::unique_ptr<platform::Installation> m_claimWatch;
    bool m_hotKeyDown = false;
    std::optional<QString> m_registrationError;
};
