#include "SecretServiceStore.h"

#include "CallDeadline.h"

#include <libsecret/secret.h>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

namespace platform {

namespace {

struct ObjectUnref
{
    void operator()(gpointer object) const { g_object_unref(object); }
};
template<typename T>
using Owned = std::unique_ptr<T, ObjectUnref>;

// The error slot of one GLib call.
class CallError
{
public:
    CallError() = default;
    CallError(const CallError &) = delete;
    CallError &operator=(const CallError &) = delete;
    ~CallError() { g_clear_error(&m_error); }

    GError **out() { return &m_error; }
    const GError *get() const { return m_error; }
    explicit operator bool() const { return m_error != nullptr; }

private:
    GError *m_error = nullptr;
};

// Items or collections, owned. Each knows whether it is locked from its properties, which
// come with it: reading them never raises a prompt.
template<typename T, gboolean (*isLocked)(T *)>
class ObjectList
{
public:
    explicit ObjectList(GList *objects) : m_objects(objects) {}
    ObjectList(const ObjectList &) = delete;
    ObjectList &operator=(const ObjectList &) = delete;
    ~ObjectList() { g_list_free_full(m_objects, g_object_unref); }

    GList *get() const { return m_objects; }
    bool isEmpty() const { return m_objects == nullptr; }

    // One that can be used without unlocking, else any.
    T *preferred() const
    {
        for (GList *node = m_objects; node; node = node->next) {
            if (!isLocked(static_cast<T *>(node->data)))
                return static_cast<T *>(node->data);
        }
        return m_objects ? static_cast<T *>(m_objects->data) : nullptr;
    }

    // The locked ones, borrowed from this list; free with g_list_free.
    GList *locked() const
    {
        GList *locked = nullptr;
        for (GList *node = m_objects; node; node = node->next) {
            if (isLocked(static_cast<T *>(node->data)))
                locked = g_list_prepend(locked, node->data);
        }
        return locked;
    }

private:
    GList *m_objects;
};

using ItemList = ObjectList<SecretItem, &secret_item_get_locked>;
using CollectionList = ObjectList<SecretCollection, &secret_collection_get_locked>;

// Matches items by service and account only, whichever program created them.
const SecretSchema *itemSchema()
{
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "org.freedesktop.Secret.Generic";
        s.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
        s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &schema;
}

// The attribute table of one item; the UTF-8 texts it points into live as long as it does.
class Attributes
{
public:
    Attributes(const QString &service, const QString &account)
        : m_service(service.toUtf8()), m_account(account.toUtf8()),
          m_table(g_hash_table_new(g_str_hash, g_str_equal))
    {
        g_hash_table_insert(m_table, const_cast<char *>("service"), m_service.data());
        g_hash_table_insert(m_table, const_cast<char *>("account"), m_account.data());
    }
    Attributes(const Attributes &) = delete;
    Attributes &operator=(const Attributes &) = delete;
    ~Attributes() { g_hash_table_unref(m_table); }

    GHashTable *table() const { return m_table; }

private:
    QByteArray m_service;
    QByteArray m_account;
    GHashTable *m_table;
};

int statusFor(const GError *error, bool allowInteraction)
{
    if (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED)
        return allowInteraction ? SecretStore::authorizationFailed : SecretStore::interactionNotAllowed;
    if (error->domain == G_DBUS_ERROR) {
        switch (error->code) {
        case G_DBUS_ERROR_SERVICE_UNKNOWN:
        case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
        case G_DBUS_ERROR_NO_SERVER:
        case G_DBUS_ERROR_DISCONNECTED:
        case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
        case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
        case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
            return SecretStore::notAvailable;
        case G_DBUS_ERROR_ACCESS_DENIED:
        case G_DBUS_ERROR_AUTH_FAILED:
            return SecretStore::authorizationFailed;
        default:
            return SecretStore::internalError;
        }
    }
    // Transport failures: no bus address, a missing socket, a closed or silent connection. A
    // remote error without a local name is the service's own failure.
    if (error->domain == G_IO_ERROR && error->code != G_IO_ERROR_DBUS_ERROR)
        return SecretStore::notAvailable;
    return SecretStore::internalError;
}

// Connects to the Secret Service; `status` tells why not when it returns null.
Owned<SecretService> openService(int &status, GCancellable *cancellable)
{
    CallError error;
    // GLib ends the whole process when its shared session-bus connection closes; a vanished
    // bus must only make the store unavailable.
    GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, cancellable, error.out());
    if (!bus) {
        status = SecretStore::notAvailable;
        return nullptr;
    }
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    g_object_unref(bus);

    Owned<SecretService> service(secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_NONE,
                                                          cancellable, error.out()));
    if (!service) {
        status = statusFor(error.get(), false);
        return nullptr;
    }
    status = SecretStore::success;
    return service;
}

// Every item of `service` with these attributes, locked ones included; nothing is unlocked.
int search(SecretService *service, const Attributes &attributes, std::unique_ptr<ItemList> &found,
           bool allowInteraction, GCancellable *cancellable)
{
    CallError error;
    GList *items = secret_service_search_sync(service, itemSchema(), attributes.table(), SECRET_SEARCH_ALL,
                                              cancellable, error.out());
    if (error) {
        g_list_free_full(items, g_object_unref);
        return statusFor(error.get(), allowInteraction);
    }
    found = std::make_unique<ItemList>(items);
    return SecretStore::success;
}

// The service's collections, each with its locked state.
// The service and every item it holds with these attributes, as writing and removing begin.
struct ServiceItems
{
    Owned<SecretService> service;
    std::unique_ptr<ItemList> items;
};

int openAndSearch(const Attributes &attributes, ServiceItems &found, GCancellable *cancellable)
{
    int status = SecretStore::success;
    found.service = openService(status, cancellable);
    if (!found.service)
        return status;
    return search(found.service.get(), attributes, found.items, true, cancellable);
}

int loadCollections(SecretService *service, std::unique_ptr<CollectionList> &collections, GCancellable *cancellable)
{
    CallError error;
    // Without an error it failed because the service never answered (no Secret Service owns the
    // name, so the service's properties were never read).
    if (!secret_service_load_collections_sync(service, cancellable, error.out()))
        return error ? statusFor(error.get(), false) : SecretStore::notAvailable;
    collections = std::make_unique<CollectionList>(secret_service_get_collections(service));
    return SecretStore::success;
}

// The items with these attributes in `collections`, skipping the locked ones when asked to. A
// search in a locked collection may raise the store's unlock dialog (KeePassXC does), so a read
// that must not prompt never makes one.
int searchCollections(const CollectionList &collections, const Attributes &attributes, bool skipLocked,
                      std::unique_ptr<ItemList> &found, GCancellable *cancellable)
{
    GList *items = nullptr;
    for (GList *node = collections.get(); node; node = node->next) {
        auto *collection = SECRET_COLLECTION(node->data);
        if (skipLocked && secret_collection_get_locked(collection))
            continue;
        CallError error;
        GList *more = secret_collection_search_sync(collection, itemSchema(), attributes.table(), SECRET_SEARCH_ALL,
                                                    cancellable, error.out());
        if (error) {
            g_list_free_full(more, g_object_unref);
            g_list_free_full(items, g_object_unref);
            return statusFor(error.get(), false);
        }
        items = g_list_concat(items, more);
    }
    found = std::make_unique<ItemList>(items);
    return SecretStore::success;
}

// The state of one unlock, shared by the caller and libsecret's callback: a prompt that never
// completes may call back after the caller has given up, or never.
struct PendingUnlock
{
    Owned<GAsyncResult> result;
    Owned<GCancellable> cancellable{g_cancellable_new()};
    bool dismissed = false; // the prompt's time ran out
    bool abandoned = false; // the store did not even answer the dismissal
};

// Runs `onTimeout` on `context` once `limit` has passed; the source is removed when this goes.
class ContextTimer
{
public:
    ContextTimer(GMainContext *context, std::chrono::milliseconds limit, GSourceFunc onTimeout, gpointer data)
        : m_source(g_timeout_source_new(guint(limit.count())))
    {
        g_source_set_callback(m_source, onTimeout, data, nullptr);
        g_source_attach(m_source, context);
    }
    ContextTimer(const ContextTimer &) = delete;
    ContextTimer &operator=(const ContextTimer &) = delete;
    ~ContextTimer()
    {
        g_source_destroy(m_source);
        g_source_unref(m_source);
    }

private:
    GSource *m_source;
};

// Unlocks items or collections, which may show the store's prompt. `unlocked`, when given,
// receives the objects that the user unlocked. A prompt the user has not answered within
// `promptLimit` is dismissed and counts as cancelled: KeePassXC never completes a prompt whose
// dialog was closed with the window's close button. A store that does not complete the dismissal
// within `callTimeout` either is left behind, its late answer ignored.
int unlock(SecretService *service, GList *objects, std::chrono::milliseconds promptLimit,
           std::chrono::milliseconds callTimeout, std::unique_ptr<CollectionList> *unlocked = nullptr)
{
    // The prompt's signals and the time limits are delivered on this context, in this thread.
    GMainContext *context = g_main_context_new();
    g_main_context_push_thread_default(context);
    auto *pending = new std::shared_ptr<PendingUnlock>(std::make_shared<PendingUnlock>());
    const std::shared_ptr<PendingUnlock> call = *pending;
    secret_service_unlock(
        service, objects, call->cancellable.get(),
        [](GObject *, GAsyncResult *result, gpointer data) {
            const std::unique_ptr<std::shared_ptr<PendingUnlock>> pending(static_cast<std::shared_ptr<PendingUnlock> *>(data));
            (*pending)->result.reset(G_ASYNC_RESULT(g_object_ref(result)));
        },
        pending);
    {
        const ContextTimer dismissal(
            context, promptLimit,
            [](gpointer data) -> gboolean {
                auto *waiting = static_cast<PendingUnlock *>(data);
                waiting->dismissed = true;
                // libsecret dismisses the prompt when its call is cancelled.
                g_cancellable_cancel(waiting->cancellable.get());
                return G_SOURCE_REMOVE;
            },
            call.get());
        const ContextTimer abandonment(
            context, promptLimit + callTimeout,
            [](gpointer data) -> gboolean {
                static_cast<PendingUnlock *>(data)->abandoned = true;
                return G_SOURCE_REMOVE;
            },
            call.get());
        while (!call->result && !call->abandoned)
            g_main_context_iteration(context, TRUE);
    }
    // Nothing iterates the context from here on, so an answer that comes later is never run; the
    // call still holds its own share of the state if it ever is.
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    if (!call->result)
        return SecretStore::userCanceled;

    CallError error;
    GList *done = nullptr;
    const int count = secret_service_unlock_finish(service, call->result.get(), &done, error.out());
    if (unlocked)
        *unlocked = std::make_unique<CollectionList>(std::exchange(done, nullptr));
    g_list_free_full(done, g_object_unref);
    if (!error && count > 0)
        return SecretStore::success;
    // A dismissed prompt completes without an error and unlocks nothing.
    if (call->dismissed || !error)
        return SecretStore::userCanceled;
    return statusFor(error.get(), true);
}

int unlockItem(SecretService *service, SecretItem *item, std::chrono::milliseconds promptLimit,
               std::chrono::milliseconds callTimeout)
{
    if (!secret_item_get_locked(item))
        return SecretStore::success;
    GList objects{item, nullptr, nullptr};
    return unlock(service, &objects, promptLimit, callTimeout);
}

}

SecretServiceStore::SecretServiceStore(std::chrono::milliseconds callTimeout, std::chrono::milliseconds promptLimit)
    : m_callTimeout(callTimeout), m_promptLimit(promptLimit)
{
}

SecretStore::Lookup SecretServiceStore::read(const QString &service, const QString &account, bool allowInteraction)
{
    // The store's own calls share one time limit, renewed after each prompt.
    std::optional<CallDeadline> deadline(std::in_place, m_callTimeout);
    int status = success;
    Owned<SecretService> secrets = openService(status, deadline->cancellable());
    if (!secrets)
        return {status, std::nullopt};
    std::unique_ptr<CollectionList> collections;
    if (status = loadCollections(secrets.get(), collections, deadline->cancellable()); status != success)
        return {status, std::nullopt};
    const Attributes attributes(service, account);
    std::unique_ptr<ItemList> items;
    if (status = searchCollections(*collections, attributes, true, items, deadline->cancellable()); status != success)
        return {status, std::nullopt};

    if (items->isEmpty()) {
        GList *locked = collections->locked();
        if (!locked)
            return {itemNotFound, std::nullopt};
        // A locked collection may hold the item, and some stores hide its items until it is
        // unlocked: only the user can tell.
        if (!allowInteraction) {
            g_list_free(locked);
            return {interactionNotAllowed, std::nullopt};
        }
        std::unique_ptr<CollectionList> unlocked;
        status = unlock(secrets.get(), locked, m_promptLimit, m_callTimeout, &unlocked);
        g_list_free(locked);
        if (status != success)
            return {status, std::nullopt};
        deadline.emplace(m_callTimeout);
        if (status = searchCollections(*unlocked, attributes, false, items, deadline->cancellable()); status != success)
            return {status, std::nullopt};
    }
    SecretItem *item = items->preferred();
    if (!item)
        return {itemNotFound, std::nullopt};
    if (secret_item_get_locked(item)) {
        // An item can be locked on its own, as when the store confirms each program's access.
        if (!allowInteraction)
            return {interactionNotAllowed, std::nullopt};
        if (status = unlockItem(secrets.get(), item, m_promptLimit, m_callTimeout); status != success)
            return {status, std::nullopt};
        deadline.emplace(m_callTimeout);
    }

    CallError error;
    if (!secret_item_load_secret_sync(item, deadline->cancellable(), error.out()))
        return {statusFor(error.get(), allowInteraction), std::nullopt};
    SecretValue *value = secret_item_get_secret(item);
    if (!value)
        return {success, std::nullopt};
    gsize length = 0;
    const gchar *bytes = secret_value_get(value, &length);
    Lookup lookup{success, QByteArray(bytes, qsizetype(length))};
    secret_value_unref(value);
    return lookup;
}

int SecretServiceStore::write(const QString &service, const QString &account, const QString &label,
                              const QByteArray &secret)
{
    std::optional<CallDeadline> deadline(std::in_place, m_callTimeout);
    const Attributes attributes(service, account);
    ServiceItems found;
    int status = openAndSearch(attributes, found, deadline->cancellable());
    if (status != success)
        return status;
    SecretService *secrets = found.service.get();
    const std::unique_ptr<ItemList> &items = found.items;

    SecretValue *value = secret_value_new(secret.constData(), secret.size(), "text/plain");
    CallError error;
    if (SecretItem *item = items->preferred()) {
        // Replace the secret of the item that is there, wherever the user keeps it.
        if (status = unlockItem(secrets, item, m_promptLimit, m_callTimeout); status == success) {
            deadline.emplace(m_callTimeout);
            if (!secret_item_set_secret_sync(item, value, deadline->cancellable(), error.out()))
                status = statusFor(error.get(), true);
        }
    } else {
        // A new item goes into the default collection, which may have to be unlocked first.
        Owned<SecretCollection> collection(secret_collection_for_alias_sync(
            secrets, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, deadline->cancellable(), error.out()));
        if (error) {
            status = statusFor(error.get(), true);
        } else if (collection && secret_collection_get_locked(collection.get())) {
            GList objects{collection.get(), nullptr, nullptr};
            status = unlock(secrets, &objects, m_promptLimit, m_callTimeout);
            deadline.emplace(m_callTimeout);
        }
        if (status == success
            && !secret_service_store_sync(secrets, itemSchema(), attributes.table(), SECRET_COLLECTION_DEFAULT,
                                          label.toUtf8().constData(), value, deadline->cancellable(), error.out())) {
            status = statusFor(error.get(), true);
        }
    }
    secret_value_unref(value);
    return status;
}

int SecretServiceStore::remove(const QString &service, const QString &account)
{
    std::optional<CallDeadline> deadline(std::in_place, m_callTimeout);
    const Attributes attributes(service, account);
    ServiceItems found;
    int status = openAndSearch(attributes, found, deadline->cancellable());
    if (status != success)
        return status;
    SecretService *secrets = found.service.get();
    const std::unique_ptr<ItemList> &items = found.items;
    if (items->isEmpty())
        return itemNotFound;
    // A locked collection refuses deletion, so unlock the locked matches first.
    if (GList *locked = items->locked()) {
        status = unlock(secrets, locked, m_promptLimit, m_callTimeout);
        g_list_free(locked);
        if (status != success)
            return status;
        deadline.emplace(m_callTimeout);
    }
    for (GList *node = items->get(); node; node = node->next) {
        CallError error;
        if (!secret_item_delete_sync(SECRET_ITEM(node->data), deadline->cancellable(), error.out()))
            return statusFor(error.get(), true);
    }
    return success;
}

}
