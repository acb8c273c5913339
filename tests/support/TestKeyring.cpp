/*
 * Drives the GNOME Keyring that the test script starts. Opening, locking and searching go through
 * libsecret; unlocking with the master password goes through raw D-Bus calls. Each function opens
 * its own connection and releases what it took before returning, and Owned and Variant drop their
 * references on early returns too. A failure comes back as the GLib error's message, and an empty
 * text means success.
 */
#include "TestKeyring.h"

#include <QStringList>

#include <libsecret/secret.h>

#include <memory>

namespace {

struct Unref
{
    void operator()(gpointer object) const { g_object_unref(object); }
};
template<typename T>
using Owned = std::unique_ptr<T, Unref>;

struct VariantUnref
{
    void operator()(GVariant *variant) const { g_variant_unref(variant); }
};
using Variant = std::unique_ptr<GVariant, VariantUnref>;

// Takes ownership of the GError: it copies the message, then frees the error, so callers must not
// touch it afterwards.
QString consume(GError *error)
{
    const QString message = QString::fromUtf8(error->message);
    g_error_free(error);
    return message;
}

Owned<SecretService> openService(QString &problem)
{
    GError *error = nullptr;
    // SECRET_SERVICE_NONE asks for neither a transfer session nor loaded collections.
    Owned<SecretService> service(secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_NONE, nullptr, &error));
    if (!service)
        problem = consume(error);
    return service;
}

Owned<SecretCollection> defaultCollection(SecretService *service, QString &problem)
{
    GError *error = nullptr;
    Owned<SecretCollection> collection(secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT,
                                                                        SECRET_COLLECTION_NONE, nullptr, &error));
    // A missing alias gives null without an error, hence the separate message.
    if (error)
        problem = consume(error);
    else if (!collection)
        problem = QStringLiteral("no default collection");
    return collection;
}

Variant call(GDBusConnection *bus, const char *path, const char *interface, const char *method, GVariant *arguments,
             QString &problem)
{
    GError *error = nullptr;
    // Waits with the default timeout (-1); on failure the error's message lands in `problem`. A
    // floating `arguments` variant is consumed by the call.
    Variant reply(g_dbus_connection_call_sync(bus, "org.freedesktop.secrets", path, interface, method, arguments,
                                              nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error));
    if (!reply)
        problem = consume(error);
    return reply;
}

}

bool TestKeyring::isRunning()
{
    return !qEnvironmentVariableIsEmpty("VOXTREL_TEST_RUNTIME");
}

QString TestKeyring::bareBusAddress()
{
    return qEnvironmentVariable("VOXTREL_TEST_BARE_BUS_ADDRESS");
}

QString TestKeyring::lockDefaultCollection()
{
    QString problem;
    Owned<SecretService> service = openService(problem);
    if (!service)
        return problem;
    Owned<SecretCollection> collection = defaultCollection(service.get(), problem);
    if (!collection)
        return problem;
    // A one-node list built on the stack, so it needs no freeing.
    GList objects{collection.get(), nullptr, nullptr};
    GError *error = nullptr;
    // The call answers how many objects it locked; anything but the one collection is a failure,
    // with a fixed text when no error was set.
    if (secret_service_lock_sync(service.get(), &objects, nullptr, nullptr, &error) != 1)
        return error ? consume(error) : QStringLiteral("the collection stayed unlocked");
    return {};
}

// Unlocking through the Secret Service API would need the user's prompt; GNOME Keyring takes
// the password directly on its own interface.
QString TestKeyring::unlockDefaultCollection()
{
    const QByteArray password = qgetenv("VOXTREL_TEST_KEYRING_PASSWORD");
    if (password.isEmpty())
        return QStringLiteral("VOXTREL_TEST_KEYRING_PASSWORD is not set");
    GError *error = nullptr;
    Owned<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
    if (!bus)
        return consume(error);

    QString problem;
    const char *service = "/org/freedesktop/secrets";
    // The plain algorithm with an empty parameter sends secrets unencrypted over the bus, so no
    // key exchange is needed. The reply's second child is the session path.
    Variant opened = call(bus.get(), service, "org.freedesktop.Secret.Service", "OpenSession",
                          g_variant_new("(sv)", "plain", g_variant_new_string("")), problem);
    if (!opened)
        return problem;
    const char *session = nullptr;
    // "&o" borrows the string from `opened`, which must outlive every use of `session` below.
    g_variant_get_child(opened.get(), 1, "&o", &session);

    Variant alias = call(bus.get(), service, "org.freedesktop.Secret.Service", "ReadAlias",
                         g_variant_new("(s)", "default"), problem);
    if (!alias)
        return problem;
    const char *collection = nullptr;
    g_variant_get_child(alias.get(), 0, "&o", &collection);

    // A Secret Service secret: session, empty parameters, the password bytes and their content
    // type.
    GVariant *secret = g_variant_new("(o@ay@ays)", session,
                                     g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
                                     g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, password.constData(),
                                                               gsize(password.size()), 1),
                                     "text/plain");
    Variant unlocked = call(bus.get(), service, "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface",
                            "UnlockWithMasterPassword", g_variant_new("(o@(oayays))", collection, secret), problem);
    QString closeProblem;
    // The session is closed whether or not the unlock worked, and a failure to close is dropped;
    // only the unlock decides the result.
    call(bus.get(), session, "org.freedesktop.Secret.Session", "Close", nullptr, closeProblem);
    return unlocked ? QString() : problem;
}

QStringList TestKeyring::itemLabels(const QString &service, const QString &account)
{
    QString problem;
    Owned<SecretService> secrets = openService(problem);
    if (!secrets)
        return {};
    const QByteArray serviceText = service.toUtf8();
    const QByteArray accountText = account.toUtf8();
    // The table owns neither keys nor values: they point at literals and at the byte arrays above,
    // which outlive it.
    GHashTable *attributes = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attributes, const_cast<char *>("service"), const_cast<char *>(serviceText.constData()));
    g_hash_table_insert(attributes, const_cast<char *>("account"), const_cast<char *>(accountText.constData()));
    // SECRET_SEARCH_ALL returns every match, not just the first. A failed search returns null and
    // gives an empty list, as does a service that cannot be opened.
    GList *items = secret_service_search_sync(secrets.get(), nullptr, attributes, SECRET_SEARCH_ALL, nullptr, nullptr);
    g_hash_table_unref(attributes);
    QStringList labels;
    for (GList *node = items; node; node = node->next) {
        gchar *label = secret_item_get_label(SECRET_ITEM(node->data));
        labels.append(QString::fromUtf8(label));
        g_free(label);
    }
    // Frees the list and drops the reference held for each item.
    g_list_free_full(items, g_object_unref);
    return labels;
}
