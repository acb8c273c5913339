#include "ApplicationEventMonitor.h"

#include "CallbackInstallation.h"
#include "ModifierKeyState.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

#include <optional>

namespace platform {

namespace {
using Type = InputEventMonitor::Event::Type;

class ApplicationEventFilter final : public QObject
{
public:
    explicit ApplicationEventFilter(InputEventMonitor::Handler handler) : m_handler(std::move(handler)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ApplicationStateChange
            && QGuiApplication::applicationState() != Qt::ApplicationActive) {
            m_modifiers.clear(); // keys let go in another application never reach us
            return false;
        }
        // Input reaches a window first and is then passed on to its widgets; take it once.
        if (!watched->isWindowType())
            return false;
        if (const std::optional<InputEventMonitor::Event> translated = translate(event)) {
            // The handler may remove this filter; keep what runs alive and touch nothing after it.
            const InputEventMonitor::Handler handler = m_handler;
            handler(*translated);
        }
        return false;
    }

private:
    std::optional<InputEventMonitor::Event> translate(QEvent *event)
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            const auto *key = static_cast<QKeyEvent *>(event);
            const bool pressed = event->type() == QEvent::KeyPress;
            if (m_modifiers.update(key->nativeScanCode(), key->nativeVirtualKey(), pressed))
                return make(Type::flagsChanged, key);
            if (pressed)
                return make(Type::keyDown, key);
            return std::nullopt;
        }
        case QEvent::MouseButtonPress: {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            switch (mouse->button()) {
            case Qt::LeftButton: return make(Type::leftMouseDown, mouse);
            case Qt::RightButton: return make(Type::rightMouseDown, mouse);
            default: return make(Type::otherMouseDown, mouse);
            }
        }
        case QEvent::Wheel: return make(Type::scrollWheel, static_cast<QInputEvent *>(event));
        default: return std::nullopt;
        }
    }

    InputEventMonitor::Event make(Type type, const QInputEvent *event) const
    {
        return {type, m_modifiers.flags(), double(event->timestamp()) / 1000.0};
    }

    InputEventMonitor::Handler m_handler;
    ModifierKeyState m_modifiers;
};
}

std::unique_ptr<Installation> ApplicationEventMonitor::addMonitor(Handler handler)
{
    auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!application)
        return nullptr;
    auto *filter = new ApplicationEventFilter(std::move(handler));
    application->installEventFilter(filter);
    return std::make_unique<CallbackInstallation>([filter = QPointer<ApplicationEventFilter>(filter)] {
        delete filter; // also ends the filtering; safe from inside the filter's own handler
    });
}

}
