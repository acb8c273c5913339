/*
 * Adds a command shortcut to GNOME's custom keybindings kept in GSettings. add() parses the wanted
 * keys into a normalised accelerator, walks the listed custom entries and refuses when one already
 * runs the command or uses the keys, then scans the desktop's built-in keybinding schemas for the
 * same keys. Only then does it write name, command and binding into a fresh entry path as one
 * delayed change and append that path to the media-keys list. Instances come only from create(),
 * which returns null when the desktop is not GNOME or the schemas are missing.
 */
#include "GnomeCustomShortcuts.h"

#include <gio/gio.h>

#include <QByteArrayList>
#include <QSet>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace platform {
namespace {

constexpr char mediaKeysSchema[] = "org.gnome.settings-daemon.plugins.media-keys";
constexpr char customListKey[] = "custom-keybindings";
constexpr char customSchema[] = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
constexpr char customFolder[] = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/";

// Where GNOME keeps its own shortcuts: keys there are the desktop's, not free for a new one.
constexpr const char *builtInSchemas[] = {mediaKeysSchema, "org.gnome.desktop.wm.keybindings",
                                          "org.gnome.shell.keybindings", "org.gnome.mutter.keybindings",
                                          "org.gnome.mutter.wayland.keybindings"};

// Deleter so GSettings objects from g_settings_new_full are released with g_object_unref when
// their owner goes.
struct ObjectUnref
{
    void operator()(gpointer object) const { g_object_unref(object); }
};
using OwnedSettings = std::unique_ptr<GSettings, ObjectUnref>;

// A looked-up schema carries its own reference, dropped with g_settings_schema_unref rather than
// g_object_unref.
struct SchemaUnref
{
    void operator()(GSettingsSchema *schema) const { g_settings_schema_unref(schema); }
};
using OwnedSchema = std::unique_ptr<GSettingsSchema, SchemaUnref>;

// Searches the default source and its parents (TRUE); null when there is no source or the schema
// is not installed, which callers treat as unsupported.
OwnedSchema lookUp(const char *id)
{
    GSettingsSchemaSource *source = g_settings_schema_source_get_default();
    return OwnedSchema(source ? g_settings_schema_source_lookup(source, id, TRUE) : nullptr);
}

QString stringOf(GSettings *settings, const char *key)
{
    // g_settings_get_string returns a newly allocated copy, freed here once converted.
    gchar *value = g_settings_get_string(settings, key);
    QString result = QString::fromUtf8(value);
    g_free(value);
    return result;
}

// Built-in bindings are stored as either one string or a string array; a value of any other type
// gives an empty list and so never matches.
QStringList stringsOf(GVariant *value)
{
    QStringList result;
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
        result.append(QString::fromUtf8(g_variant_get_string(value, nullptr)));
    } else if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING_ARRAY)) {
        // g_variant_get_strv allocates only the pointer array, whose strings live in the variant,
        // so just the array is freed with g_free.
        const gchar **strings = g_variant_get_strv(value, nullptr);
        for (const gchar **s = strings; *s; ++s)
            result.append(QString::fromUtf8(*s));
        g_free(strings);
    }
    return result;
}

// "<Primary><shift>Space" and "<Shift><Control>space" name the same keys.
struct Accelerator
{
    // A set, so the order of modifiers and any repeats do not matter.
    QSet<QString> modifiers;
    QString key;
    friend bool operator==(const Accelerator &, const Accelerator &) = default;

    // Reads leading <…> modifiers, mapping aliases to one name, then takes the rest as the key.
    // E.g. " <Ctrl><Mod1>F5 " gives modifiers {control, alt} and key "f5". An unclosed '<' gives
    // no accelerator.
    static std::optional<Accelerator> parse(const QString &text)
    {
        Accelerator accelerator;
        QStringView rest = QStringView(text).trimmed();
        while (rest.startsWith(u'<')) {
            const qsizetype end = rest.indexOf(u'>');
            if (end < 0)
                return std::nullopt;
            // Lower-cased, so "Shift" and "shift" count as the same modifier.
            QString modifier = rest.sliced(1, end - 1).toString().toLower();
            if (modifier == u"primary" || modifier == u"ctrl" || modifier == u"ctl")
                modifier = u"control"_s;
            else if (modifier == u"mod1")
                modifier = u"alt"_s;
            else if (modifier == u"mod4")
                modifier = u"super"_s;
            accelerator.modifiers.insert(modifier);
            rest = rest.sliced(end + 1);
        }
        // Only modifiers, or an empty or whitespace-only string, is not a shortcut.
        if (rest.isEmpty())
            return std::nullopt;
        accelerator.key = rest.toString().toLower();
        return accelerator;
    }
};

// An unparseable wanted key never matches; an unparseable stored binding never matches either,
// since no value differs from any value.
bool sameKeys(const QString &a, const std::optional<Accelerator> &b)
{
    return b && Accelerator::parse(a) == b;
}

struct Entry
{
    QString name;
    QString keys;
};

// The first of GNOME's own shortcuts that uses `keys`.
std::optional<Entry> builtInUsing(const std::optional<Accelerator> &keys)
{
    // Schemas that are not installed are skipped. Within a schema the scan stops at the first
    // matching key, and the shortcut is named by the key's summary when the schema has one,
    // otherwise by the raw key name.
    for (const char *id : builtInSchemas) {
        OwnedSchema schema = lookUp(id);
        if (!schema)
            continue;
        // Opened at the schema's own fixed path, hence the null path.
        OwnedSettings settings(g_settings_new_full(schema.get(), nullptr, nullptr));
        gchar **names = g_settings_schema_list_keys(schema.get());
        std::optional<Entry> found;
        // The !found test ends the scan after the first match while still letting the names array
        // be freed below.
        for (gchar **name = names; *name && !found; ++name) {
            GVariant *value = g_settings_get_value(settings.get(), *name);
            for (const QString &binding : stringsOf(value)) {
                if (sameKeys(binding, keys)) {
                    GSettingsSchemaKey *key = g_settings_schema_get_key(schema.get(), *name);
                    const char *summary = g_settings_schema_key_get_summary(key);
                    found = Entry{QString::fromUtf8(summary ? summary : *name), binding};
                    g_settings_schema_key_unref(key);
                    break;
                }
            }
            // Each value from g_settings_get_value is owned here and released whether or not it
            // matched.
            g_variant_unref(value);
        }
        g_strfreev(names);
        if (found)
            return found;
    }
    return std::nullopt;
}

// The custom entries in effect, as GSettings paths in the list's order.
QStringList listedPaths(GSettings *mediaKeys)
{
    gchar **paths = g_settings_get_strv(mediaKeys, customListKey);
    QStringList result;
    for (gchar **path = paths; *path; ++path)
        result.append(QString::fromUtf8(*path));
    g_strfreev(paths);
    return result;
}

// Each entry is the custom-keybinding schema opened at that entry's own path.
OwnedSettings customEntry(GSettingsSchema *schema, const QString &path)
{
    return OwnedSettings(g_settings_new_full(schema, nullptr, path.toUtf8().constData()));
}

}

std::unique_ptr<GnomeCustomShortcuts> GnomeCustomShortcuts::create(const QByteArray &currentDesktop)
{
    // Matches whole items of the list, case-insensitively: "ubuntu:GNOME" qualifies,
    // "gnome-flashback" alone does not.
    if (!currentDesktop.toLower().split(':').contains("gnome"))
        return nullptr;
    OwnedSchema list = lookUp(mediaKeysSchema);
    // Checks the list key and both schemas that add() relies on.
    if (!list || !g_settings_schema_has_key(list.get(), customListKey) || !lookUp(customSchema))
        return nullptr;
    return std::unique_ptr<GnomeCustomShortcuts>(new GnomeCustomShortcuts);
}

CommandShortcuts::Outcome GnomeCustomShortcuts::add(const QString &name, const QString &command, const QString &keys)
{
    const std::optional<Accelerator> wanted = Accelerator::parse(keys);
    OwnedSchema listSchema = lookUp(mediaKeysSchema);
    OwnedSchema entrySchema = lookUp(customSchema);
    // Unparseable keys fail before anything is read or written.
    if (!wanted || !listSchema || !entrySchema)
        return {Outcome::failed};
    OwnedSettings mediaKeys(g_settings_new_full(listSchema.get(), nullptr, nullptr));
    const QStringList paths = listedPaths(mediaKeys.get());

    // Within one entry a matching command is reported before matching keys, and the first entry
    // that matches either ends the scan; the outcome names that entry and its binding.
    for (const QString &path : paths) {
        OwnedSettings entry = customEntry(entrySchema.get(), path);
        const Entry existing{stringOf(entry.get(), "name"), stringOf(entry.get(), "binding")};
        if (stringOf(entry.get(), "command").trimmed() == command)
            return {Outcome::alreadyThere, existing.name, existing.keys};
        if (sameKeys(existing.keys, wanted))
            return {Outcome::keysTaken, existing.name, existing.keys};
    }
    // GNOME's own shortcuts are scanned only when no custom entry conflicts.
    if (const std::optional<Entry> builtIn = builtInUsing(wanted))
        return {Outcome::keysTaken, builtIn->name, builtIn->keys};

    // A folder of the program's own name that no listed entry uses; an unlisted one left over
    // from before is not in effect and may be written over.
    QString path;
    // Tries voxtrel/, then voxtrel-2/, voxtrel-3/ …; the empty start forces the first pass. E.g.
    // with voxtrel/ and voxtrel-2/ listed, the new entry goes to voxtrel-3/.
    for (int n = 1; path.isEmpty() || paths.contains(path); ++n)
        path = QString::fromLatin1(customFolder) + (n == 1 ? u"voxtrel/"_s : u"voxtrel-%1/"_s.arg(n));

    OwnedSettings entry = customEntry(entrySchema.get(), path);
    // Written as one change, so the desktop never sees a half-made entry.
    g_settings_delay(entry.get());
    // A setter returns false when its key is not writable, and && stops at the first such failure.
    const bool written = g_settings_set_string(entry.get(), "name", name.toUtf8().constData())
                         && g_settings_set_string(entry.get(), "command", command.toUtf8().constData())
                         && g_settings_set_string(entry.get(), "binding", keys.toUtf8().constData());
    if (!written) {
        // Drops the delayed changes, so nothing of the entry is applied.
        g_settings_revert(entry.get());
        return {Outcome::failed};
    }
    // All three keys are applied together here.
    g_settings_apply(entry.get());

    // The new path is appended after the existing ones, so the user's entries and their order stay
    // as they were; the byte arrays in utf8 must outlive strv, whose pointers point into them.
    QByteArrayList utf8;
    for (const QString &listed : paths)
        utf8.append(listed.toUtf8());
    utf8.append(path.toUtf8());
    std::vector<const gchar *> strv;
    for (const QByteArray &item : utf8)
        strv.push_back(item.constData());
    // g_settings_set_strv expects a null-terminated array.
    strv.push_back(nullptr);
    const bool listed = g_settings_set_strv(mediaKeys.get(), customListKey, strv.data());
    // Blocks until pending writes have reached the settings backend.
    g_settings_sync();
    // If the list write fails, the entry written above stays at its path but is not in effect, and
    // a later call may reuse that path.
    return {listed ? Outcome::added : Outcome::failed, name, keys};
}

}
