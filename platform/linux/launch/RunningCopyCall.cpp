/*
 * Sends an org.freedesktop.Application action to a copy of the program that is already on the bus,
 * using plain libdbus. runActionInRunningCopy first knocks at the bus, then opens a private
 * connection, says Hello by hand, and looks up which connection owns the application id. It then
 * sends ActivateAction without waiting for its reply and ends with one more round trip to the bus.
 * Connection, Message and CallError release their libdbus objects on every early return.
 */
#include "RunningCopyCall.h"

#include "ApplicationBus.h"
#include "BusKnock.h"

#include <dbus/dbus.h>

#include <memory>

namespace platform {

namespace {
constexpr char busName[] = "org.freedesktop.DBus";
constexpr char busPath[] = "/org/freedesktop/DBus";

// Closes before unref, because a private connection has to be closed by its owner before its last
// reference goes.
struct ConnectionClose
{
    void operator()(DBusConnection *connection) const
    {
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
    }
};
using Connection = std::unique_ptr<DBusConnection, ConnectionClose>;

struct MessageUnref
{
    void operator()(DBusMessage *message) const { dbus_message_unref(message); }
};
using Message = std::unique_ptr<DBusMessage, MessageUnref>;

class CallError
{
public:
    CallError() { dbus_error_init(&m_error); }
    ~CallError() { dbus_error_free(&m_error); }
    CallError(const CallError &) = delete;
    CallError &operator=(const CallError &) = delete;
    DBusError *get() { return &m_error; }

private:
    DBusError m_error;
};

// A call to the bus itself with one string argument and one string answer; empty when the bus
// refused or did not answer in time.
std::string askBus(DBusConnection *connection, const char *method, const char *argument, int timeoutMs)
{
    const Message call(dbus_message_new_method_call(busName, busPath, busName, method));
    // A null argument sends the call with no arguments at all, as Hello takes none.
    if (!call || (argument && !dbus_message_append_args(call.get(), DBUS_TYPE_STRING, &argument, DBUS_TYPE_INVALID)))
        return {};
    CallError error;
    // Blocks for at most timeoutMs; an error reply, a timeout, or a reply whose first argument is
    // not a string all give an empty string, the same as a refusal.
    const Message reply(dbus_connection_send_with_reply_and_block(connection, call.get(), timeoutMs, error.get()));
    const char *answer = nullptr;
    if (!reply || !dbus_message_get_args(reply.get(), error.get(), DBUS_TYPE_STRING, &answer, DBUS_TYPE_INVALID))
        return {};
    // The string belongs to the reply, and it is copied into the returned std::string before reply
    // is released.
    return answer;
}

// ActivateAction(s action, av parameter, a{sv} platform_data), as gio and the desktops send it.
Message actionCall(const std::string &owner, const std::string &applicationId, const std::string &action,
                   const std::string &activationToken)
{
    const std::string path = ApplicationBus::objectPath(applicationId);
    Message call(dbus_message_new_method_call(owner.c_str(), path.c_str(), ApplicationBus::interfaceName,
                                              "ActivateAction"));
    if (!call)
        return nullptr;
    // With auto-start off, the message goes only to the copy that owns the name now and never
    // causes the bus to start one.
    dbus_message_set_auto_start(call.get(), false);
    DBusMessageIter arguments;
    dbus_message_iter_init_append(call.get(), &arguments);
    const char *name = action.c_str();
    if (!dbus_message_iter_append_basic(&arguments, DBUS_TYPE_STRING, &name))
        return nullptr;
    DBusMessageIter parameter;
    // The av parameter is sent as an empty array, opened and closed at once.
    if (!dbus_message_iter_open_container(&arguments, DBUS_TYPE_ARRAY, "v", &parameter)
        || !dbus_message_iter_close_container(&arguments, &parameter))
        return nullptr;
    DBusMessageIter platformData;
    if (!dbus_message_iter_open_container(&arguments, DBUS_TYPE_ARRAY, "{sv}", &platformData))
        return nullptr;
    if (!activationToken.empty()) {
        const char *token = activationToken.c_str();
        // The same token is put in under both keys, so receivers that read either one find it.
        for (const char *key : {"activation-token", "desktop-startup-id"}) {
            DBusMessageIter entry;
            DBusMessageIter value;
            if (!dbus_message_iter_open_container(&platformData, DBUS_TYPE_DICT_ENTRY, nullptr, &entry)
                || !dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key)
                || !dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "s", &value)
                || !dbus_message_iter_append_basic(&value, DBUS_TYPE_STRING, &token)
                || !dbus_message_iter_close_container(&entry, &value)
                || !dbus_message_iter_close_container(&platformData, &entry))
                return nullptr;
        }
    }
    if (!dbus_message_iter_close_container(&arguments, &platformData))
        return nullptr;
    return call;
}
}

bool runActionInRunningCopy(const std::string &busAddress, const std::string &applicationId, const std::string &action,
                            const std::string &activationToken, std::chrono::milliseconds busTimeout)
{
    // The bus library's own time-outs start only once it has authenticated.
    if (knockAtBus(busAddress, busTimeout) != BusAnswer::answers)
        return false;
    // The limit in milliseconds, as libdbus takes it: the default of one second gives 1000.
    const int timeoutMs = static_cast<int>(busTimeout.count());
    CallError error;
    // A private connection registered by hand: libdbus's own registration waits 25 seconds on a
    // bus that stops answering.
    const Connection connection(dbus_connection_open_private(busAddress.c_str(), error.get()));
    if (!connection)
        return false;
    // A dropped connection must not end this process.
    dbus_connection_set_exit_on_disconnect(connection.get(), false);
    // Recording Hello's unique name by hand makes libdbus treat the connection as registered,
    // which is what dbus_bus_register would have done.
    const std::string uniqueName = askBus(connection.get(), "Hello", nullptr, timeoutMs);
    if (uniqueName.empty() || !dbus_bus_set_unique_name(connection.get(), uniqueName.c_str()))
        return false;

    // The owner's unique name becomes the destination, so the action reaches that very copy; an
    // empty answer means no copy owns the id, or the bus did not answer in time.
    const std::string owner = askBus(connection.get(), "GetNameOwner", applicationId.c_str(), timeoutMs);
    if (owner.empty())
        return false;
    const Message call = actionCall(owner, applicationId, action, activationToken);
    // dbus_connection_send only queues the message; the next blocking call writes it out ahead of
    // its own question.
    if (!call || !dbus_connection_send(connection.get(), call.get(), nullptr))
        return false;
    // The bus handles one connection's messages in order: once it has answered the next
    // question, the request has been handed to the running copy and this process may end.
    (void)askBus(connection.get(), "GetNameOwner", applicationId.c_str(), timeoutMs);
    // Returns true even if that last round trip timed out, because the request had already been
    // queued before it.
    return true;
}

}
