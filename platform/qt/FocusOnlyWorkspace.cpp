#include "FocusOnlyWorkspace.h"

#include <QGuiApplication>

namespace platform {

namespace {
// An application known only by having, or not having, the focus.
class FocusHolder final : public RunningApplication
{
public:
    explicit FocusHolder(qint64 processId) : m_processId(processId) {}

    qint64 processId() const override { return m_processId; }
    std::optional<QString> localizedName() const override { return std::nullopt; }
    bool isTerminated() const override { return false; }
    // Nothing tells which window it is, so nothing can bring it forward.
    bool activate() override { return false; }

private:
    qint64 m_processId;
};
}

FocusOnlyWorkspace::FocusOnlyWorkspace(std::function<bool()> ownWindowHasFocus)
    : m_ownWindowHasFocus(std::move(ownWindowHasFocus))
{
    if (!m_ownWindowHasFocus)
        m_ownWindowHasFocus = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
}

std::shared_ptr<RunningApplication> FocusOnlyWorkspace::frontmostApplication()
{
    if (m_ownWindowHasFocus())
        return std::make_shared<FocusHolder>(currentProcessId());
    return std::make_shared<FocusHolder>(focusedApplicationId);
}

qint64 FocusOnlyWorkspace::currentProcessId() const
{
    return QCoreApplication::applicationPid();
}

}
