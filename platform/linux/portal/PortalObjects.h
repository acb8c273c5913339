#pragma once

#include <QDBusObjectPath>
#include <QVariant>

#include <memory>

namespace platform::portal {

// The session handle is a string in the interfaces' descriptions and an object path in some
// portals' answers.
inline QString sessionHandle(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    return value.toString();
}

// Handlers of a request or session run inside its own slot, where it must not be deleted yet.
template <typename T>
void discard(std::unique_ptr<T> &object)
{
    if (object)
        object.release()->deleteLater(); // a child of its owner: never left behind
}

}
