/*
 * Represents one compositor-listed window as a RunningApplication, sharing the list's Toplevel
 * record so later updates show through; the list is held by QPointer, so once it is destroyed the
 * handle reports terminated and cannot activate.
 */
#include "ForeignToplevelApplication.h"

namespace platform {

ForeignToplevelApplication::ForeignToplevelApplication(ForeignToplevelList &list,
                                                       std::shared_ptr<const ForeignToplevelList::Toplevel> toplevel)
    : m_list(&list), m_toplevel(std::move(toplevel))
{
}

std::optional<QString> ForeignToplevelApplication::localizedName() const
{
    if (!m_toplevel->appId.isEmpty())
        return QString::fromUtf8(m_toplevel->appId);
    if (!m_toplevel->title.isEmpty())
        return m_toplevel->title;
    return std::nullopt;
}

bool ForeignToplevelApplication::isTerminated() const
{
    return !m_list || m_toplevel->closed;
}

bool ForeignToplevelApplication::activate()
{
    return m_list && m_list->activate(*m_toplevel);
}

bool ForeignToplevelApplication::isSameApplication(const RunningApplication &other) const
{
    const auto *window = dynamic_cast<const ForeignToplevelApplication *>(&other);
    // Identity is the shared record; handles of other kinds never match.
    return window && window->m_toplevel == m_toplevel;
}

}
