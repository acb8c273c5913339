/*
 * Tests the writer of GNOME custom keyboard shortcuts against a private GSettings key-file store.
 * Each case resets every entry it may touch and one built-in binding, writes custom bindings
 * through the same schemas GNOME reads, calls the writer's add, and then reads the folder list and
 * entry keys back. configFolder must run before any GSettings object is made, because it sets the
 * environment GLib reads when it picks its default backend; SetUp calls it first. The helpers open
 * short-lived Settings wrappers and flush with g_settings_sync, so the writer under test sees what
 * was written.
 */
#include "GnomeCustomShortcuts.h"

#include <gio/gio.h>

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::CommandShortcuts;
using platform::GnomeCustomShortcuts;

namespace {

// Root of the relocatable custom-entry schema. Tests give entry paths relative to it, ending in a
// slash, and fullPath joins the two.
constexpr char folder[] = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/";

// GSettings of the test's own: the key-file backend in a folder that lives as long as the test
// program, set before GLib makes its default backend.
const QTemporaryDir &configFolder()
{
    // A function-local static is built once, on the first call, so the variables are set once and
    // the folder lasts until program exit; a later call returns the same folder even if making it
    // failed, which SetUp checks with isValid.
    static QTemporaryDir dir = [] {
        QTemporaryDir made;
        qputenv("XDG_CONFIG_HOME", made.path().toUtf8());
        // The key-file backend stores values in a file under the config folder set just above, so
        // the session's own settings stay untouched.
        qputenv("GSETTINGS_BACKEND", "keyfile");
        return made;
    }();
    return dir;
}

struct Settings
{
    // An empty path opens a schema at its fixed path; a non-empty one places the relocatable entry
    // schema at that path.
    explicit Settings(const char *schema, const QString &path = {})
        : settings(path.isEmpty() ? g_settings_new(schema)
                                  : g_settings_new_with_path(schema, path.toUtf8().constData()))
    {
    }
    ~Settings() { g_object_unref(settings); }
    GSettings *settings;
};

struct Binding
{
    QString path; // inside the custom shortcuts' folder
    QString name;
    QString command;
    QString keys;
};

class GnomeCustomShortcutsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(configFolder().isValid());
        // Each case starts from GNOME's defaults with the given custom shortcuts.
        Settings wm("org.gnome.desktop.wm.keybindings");
        // Resetting drops the stored value so the schema's default binding shows through again
        // after a case changed it.
        g_settings_reset(wm.settings, "switch-input-source-backward");
        // Every folder any case writes is reset here, so no entry from one case is still readable
        // in the next.
        for (const QString &path : {u"custom0/"_s, u"custom3/"_s, u"voxtrel/"_s, u"voxtrel-2/"_s}) {
            Settings entry("org.gnome.settings-daemon.plugins.media-keys.custom-keybinding", fullPath(path));
            for (const char *key : {"name", "command", "binding"})
                g_settings_reset(entry.settings, key);
        }
        // An empty list clears custom-keybindings, so the writer starts with nothing listed.
        writeCustom({});
    }

    static QString fullPath(const QString &path) { return QString::fromLatin1(folder) + path; }

    // Writes each entry's keys first and the folder list last, in input order, so an entry is
    // complete by the time it is listed.
    static void writeCustom(const QList<Binding> &bindings)
    {
        QByteArrayList paths;
        for (const Binding &binding : bindings) {
            Settings entry("org.gnome.settings-daemon.plugins.media-keys.custom-keybinding", fullPath(binding.path));
            g_settings_set_string(entry.settings, "name", binding.name.toUtf8().constData());
            g_settings_set_string(entry.settings, "command", binding.command.toUtf8().constData());
            g_settings_set_string(entry.settings, "binding", binding.keys.toUtf8().constData());
            paths.append(fullPath(binding.path).toUtf8());
        }
        // GSettings takes a NULL-terminated array of C strings. The pointers borrow from paths,
        // which stays alive until the set call has run.
        std::vector<const char *> strv;
        for (const QByteArray &path : paths)
            strv.push_back(path.constData());
        strv.push_back(nullptr);
        Settings mediaKeys("org.gnome.settings-daemon.plugins.media-keys");
        g_settings_set_strv(mediaKeys.settings, "custom-keybindings", strv.data());
        // Flushes pending writes to the key file so the writer's own GSettings objects read them.
        g_settings_sync();
    }

    static QStringList listed()
    {
        Settings mediaKeys("org.gnome.settings-daemon.plugins.media-keys");
        gchar **paths = g_settings_get_strv(mediaKeys.settings, "custom-keybindings");
        QStringList result;
        for (gchar **path = paths; *path; ++path)
            result.append(QString::fromUtf8(*path));
        g_strfreev(paths);
        return result;
    }

    // Keys never written read as schema defaults, which is how cases check that the writer left an
    // entry untouched: its command reads empty.
    static Binding readCustom(const QString &fullPath)
    {
        Settings entry("org.gnome.settings-daemon.plugins.media-keys.custom-keybinding", fullPath);
        auto read = [&entry](const char *key) {
            gchar *value = g_settings_get_string(entry.settings, key);
            QString text = QString::fromUtf8(value);
            g_free(value);
            return text;
        };
        return {fullPath, read("name"), read("command"), read("binding")};
    }

    static std::unique_ptr<GnomeCustomShortcuts> shortcuts()
    {
        auto made = GnomeCustomShortcuts::create("GNOME");
        // EXPECT rather than ASSERT, so a missing schema is reported and the caller still receives
        // the null pointer.
        EXPECT_NE(made, nullptr) << "GNOME's settings schemas are not installed";
        return made;
    }

    // Every case adds the same name and command and varies only the keys. With no writer the
    // outcome is failed, so the kind check reports it instead of dereferencing null.
    static CommandShortcuts::Outcome addToggle(const QString &keys)
    {
        auto made = shortcuts();
        return made ? made->add(u"Voxtrel: Start / stop recording"_s, u"voxtrel --toggle"_s, keys)
                    : CommandShortcuts::Outcome{CommandShortcuts::Outcome::failed};
    }
};

// The desktop value may be a colon-separated list; the expectations accept it when one item is
// exactly GNOME, and reject a name that only starts with it or an empty value.
TEST_F(GnomeCustomShortcutsTest, OnlyAGnomeDesktopGetsTheWriter)
{
    for (const QByteArray &desktop : {"GNOME", "ubuntu:GNOME", "gnome-classic:GNOME"})
        EXPECT_NE(GnomeCustomShortcuts::create(desktop), nullptr) << desktop.constData();
    for (const QByteArray &desktop : {"KDE", "sway", "", "GNOME-Flashback-ish", "X-Cinnamon"})
        EXPECT_EQ(GnomeCustomShortcuts::create(desktop), nullptr) << desktop.constData();
}

TEST_F(GnomeCustomShortcutsTest, AddsAnEntryOfItsOwnAfterTheUsersAndLeavesTheirsAlone)
{
    const Binding mine{u"custom0/"_s, u"Terminal"_s, u"foot"_s, u"<Super>Return"_s};
    writeCustom({mine});

    const auto outcome = addToggle(u"<Control><Alt>space"_s);

    EXPECT_EQ(outcome.kind, CommandShortcuts::Outcome::added);
    // The writer takes the folder voxtrel/ and appends it after the user's entry, keeping the
    // user's entry first.
    ASSERT_EQ(listed(), (QStringList{fullPath(mine.path), fullPath(u"voxtrel/"_s)}));
    const Binding added = readCustom(fullPath(u"voxtrel/"_s));
    EXPECT_EQ(added.name, u"Voxtrel: Start / stop recording"_s);
    EXPECT_EQ(added.command, u"voxtrel --toggle"_s);
    EXPECT_EQ(added.keys, u"<Control><Alt>space"_s);
    const Binding kept = readCustom(fullPath(mine.path));
    EXPECT_EQ((QStringList{kept.name, kept.command, kept.keys}), (QStringList{mine.name, mine.command, mine.keys}));

    // Asked again, it finds its own entry instead of adding a second one.
    const auto again = addToggle(u"<Control><Alt>space"_s);
    // alreadyThere carries the name and keys of the entry it found, here the ones read back from
    // voxtrel/.
    EXPECT_EQ(again, (CommandShortcuts::Outcome{CommandShortcuts::Outcome::alreadyThere, added.name, added.keys}));
    EXPECT_EQ(listed().size(), 2);
}

TEST_F(GnomeCustomShortcutsTest, RefusesKeysThatAnotherShortcutUses)
{
    struct Case
    {
        const char *what;
        QList<Binding> custom;
        QString keys;
        QString expectedName;
    };
    const QList<Case> cases{
        // The same keys written another way are the same keys.
        {"a custom shortcut", {{u"custom3/"_s, u"Launcher"_s, u"rofi"_s, u"<Primary><alt>Space"_s}},
         u"<Control><Alt>space"_s, u"Launcher"_s},
        // GNOME's own default: Super+Shift+Space switches the input source backward.
        {"a built-in shortcut", {}, u"<Super><Shift>space"_s, u"Switch input source backward"_s},
    };
    // Each case rewrites the whole custom list, so the built-in case runs with no custom entries
    // at all.
    for (const Case &c : cases) {
        writeCustom(c.custom);
        const QStringList before = listed();

        const auto outcome = addToggle(c.keys);

        EXPECT_EQ(outcome.kind, CommandShortcuts::Outcome::keysTaken) << c.what;
        EXPECT_EQ(outcome.name, c.expectedName) << c.what;
        EXPECT_EQ(listed(), before) << c.what;
        // Nothing was written to voxtrel/, so its command still reads the schema default.
        EXPECT_EQ(readCustom(fullPath(u"voxtrel/"_s)).command, QString()) << c.what;
    }
}

TEST_F(GnomeCustomShortcutsTest, KeysTheUserFreedFromABuiltInCanBeUsed)
{
    Settings wm("org.gnome.desktop.wm.keybindings");
    // An empty NULL-terminated array leaves the built-in action with no keys; the next SetUp
    // resets it.
    const char *none[] = {nullptr};
    g_settings_set_strv(wm.settings, "switch-input-source-backward", none);

    EXPECT_EQ(addToggle(u"<Super><Shift>space"_s).kind, CommandShortcuts::Outcome::added);
}

TEST_F(GnomeCustomShortcutsTest, AFolderOfTheSameNameThatTheUserTookIsNotWrittenOver)
{
    const Binding theirs{u"voxtrel/"_s, u"Something else"_s, u"true"_s, u"F9"_s};
    writeCustom({theirs});

    // voxtrel/ is taken by the user's entry, so the writer moves on to voxtrel-2/ and lists it
    // after the user's folder.
    EXPECT_EQ(addToggle(u"<Control><Alt>space"_s).kind, CommandShortcuts::Outcome::added);

    EXPECT_EQ(listed(), (QStringList{fullPath(u"voxtrel/"_s), fullPath(u"voxtrel-2/"_s)}));
    EXPECT_EQ(readCustom(fullPath(u"voxtrel/"_s)).command, u"true"_s);
    EXPECT_EQ(readCustom(fullPath(u"voxtrel-2/"_s)).command, u"voxtrel --toggle"_s);
}

TEST_F(GnomeCustomShortcutsTest, KeysItCannotReadAreRefusedWithoutWriting)
{
    // Empty keys, a modifier alone, and an unclosed modifier each give failed, and the list stays
    // empty.
    for (const QString &keys : {u""_s, u"<Super>"_s, u"<Control"_s}) {
        EXPECT_EQ(addToggle(keys).kind, CommandShortcuts::Outcome::failed) << keys.toStdString();
        EXPECT_TRUE(listed().isEmpty());
    }
}

}
