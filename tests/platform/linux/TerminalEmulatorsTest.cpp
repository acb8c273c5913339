/*
 * Tests how the paste chord for a window is chosen. The built-in table is matched by whole window
 * class or app id; desktop entries are found through the XDG data folders; and the last check is
 * whether the window's process holds a pseudo-terminal master. The suite writes a fixed tree of
 * entries into a temporary folder once, and fromEnvironment points the XDG variables at it while a
 * TerminalEmulators is built. PseudoTerminalOwner starts script(1) so that one real process holds
 * a master while its child holds only the terminal, which exercises both sides of the process
 * check.
 */
#include "DesktopEntryIndex.h"
#include "PseudoTerminalMaster.h"
#include "ScopedEnvironment.h"
#include "TerminalEmulators.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::StringLiterals;
using platform::PasteChord;
using platform::TerminalEmulators;

namespace {

// Creates missing parent folders and truncates an existing file. The assertion only returns from
// this helper, it does not end the test.
void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(content);
}

// Builds a minimal main group; `more` is appended after Categories and may hold extra keys or
// start a later group.
QByteArray entry(const QByteArray &name, const QByteArray &categories, const QByteArray &more = {})
{
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nName[de]=" + name + "\nExec=true\nCategories="
        + categories + "\n" + more;
}

// A process that holds a pseudo-terminal master: script(1) runs sleep on the terminal's other
// side, so the child holds only the terminal itself, as a shell in a terminal window does.
class PseudoTerminalOwner
{
public:
    PseudoTerminalOwner()
    {
        m_script.setStandardInputFile(QProcess::nullDevice());
        m_script.setStandardOutputFile(QProcess::nullDevice());
        // -q keeps script quiet, -f flushes output, -e returns the child's exit code, and -c runs
        // the command; the typescript goes to /dev/null.
        m_script.start(u"script"_s, {u"-qfec"_s, u"exec sleep 60"_s, u"/dev/null"_s});
        // Polls for up to 10 s. If the child never turns into sleep, m_child stays empty and
        // started() reports false.
        processEventsUntil([this] { return (m_child = childOf(m_script.processId())).has_value(); }, 10000);
    }
    ~PseudoTerminalOwner() { stopProcess(m_script, 1000); }

    bool started() const { return m_child.has_value(); }
    qint64 processId() const { return m_script.processId(); }
    // 0 when the child was never found, a process id the check rejects.
    qint64 childId() const { return m_child.value_or(0); }

private:
    // The child, once it runs sleep rather than the shell script(1) starts it with.
    static std::optional<qint64> childOf(qint64 parent)
    {
        // The kernel lists the direct children of the main thread, space-separated; for example
        // "4321 " is trimmed and split into "4321".
        QFile children(u"/proc/%1/task/%1/children"_s.arg(parent));
        if (!children.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QList<QByteArray> ids = children.readAll().trimmed().split(' ');
        // The file is empty until script has forked.
        if (ids.value(0).isEmpty())
            return std::nullopt;
        const qint64 child = ids.value(0).toLongLong();
        QFile command(u"/proc/%1/comm"_s.arg(child));
        // Before exec the child is still the shell that script runs, so it only counts once its
        // command name reads sleep.
        if (!command.open(QIODevice::ReadOnly) || command.readAll().trimmed() != "sleep")
            return std::nullopt;
        return child;
    }

    QProcess m_script;
    std::optional<qint64> m_child;
};

// Gives the chords readable names, so failed comparisons print text; "?" covers a value outside
// the enum.
const char *name(PasteChord chord)
{
    switch (chord) {
    case PasteChord::controlV:
        return "Ctrl+V";
    case PasteChord::controlShiftV:
        return "Ctrl+Shift+V";
    case PasteChord::shiftInsertFromPrimary:
        return "Shift+Insert";
    }
    return "?";
}

}

TEST(TerminalEmulators, TerminalsOfTheTableGetTheirOwnChord)
{
    struct Case
    {
        QString windowClass;
        PasteChord chord;
    };
    const Case cases[] = {
        {u"XTerm"_s, PasteChord::shiftInsertFromPrimary},
        {u"UXTerm"_s, PasteChord::shiftInsertFromPrimary},
        {u"URxvt"_s, PasteChord::shiftInsertFromPrimary},
        {u"Gnome-terminal"_s, PasteChord::controlShiftV},
        {u"konsole"_s, PasteChord::controlShiftV},
        {u"Xfce4-terminal"_s, PasteChord::controlShiftV},
        {u"kitty"_s, PasteChord::controlShiftV},
        {u"Alacritty"_s, PasteChord::controlShiftV},
        {u"kate"_s, PasteChord::controlV},
        {u"firefox"_s, PasteChord::controlV},
        {u"xtermish"_s, PasteChord::controlV}, // whole names only
        {u""_s, PasteChord::controlV},         // no WM_CLASS, or nothing in front
    };
    // An empty folder list means no desktop entries, so only the built-in table decides.
    TerminalEmulators terminals(QStringList{}); // the table alone
    for (const Case &c : cases)
        EXPECT_EQ(name(terminals.chordFor({.windowClass = c.windowClass})), name(c.chord)) << c.windowClass.toStdString();
    // The same names as Wayland app ids.
    EXPECT_EQ(terminals.chordFor({.appId = u"foot"_s}), PasteChord::controlShiftV);
    EXPECT_EQ(terminals.chordFor({.appId = u"org.kde.konsole"_s}), PasteChord::controlShiftV);
    // The table is also consulted by app id, so an X11 terminal running under Xwayland keeps its
    // chord.
    EXPECT_EQ(terminals.chordFor({.appId = u"XTerm"_s}), PasteChord::shiftInsertFromPrimary); // under Xwayland
}

// Terminal emulators missing from the table, by the desktop entries they install, found through
// the XDG folders of the environment; editors with a terminal inside keep Ctrl+V.
class TerminalEmulatorsByDesktopEntry : public testing::Test
{
protected:
    // Builds the tree once for the whole suite; the second test adds a file under home and removes
    // it again.
    static void SetUpTestSuite()
    {
        folders = new QTemporaryDir;
        const QString system = folders->filePath(u"usr/share/applications/"_s);
        const QString flatpak = folders->filePath(u"flatpak/exports/share/applications/"_s);
        writeFile(system + u"guake.desktop"_s, entry("Guake Terminal", "GNOME;GTK;System;Utility;TerminalEmulator;"));
        writeFile(system + u"tilda.desktop"_s, entry("Tilda", "GTK;Utility;TerminalEmulator;System;"));
        writeFile(system + u"org.kde.yakuake.desktop"_s, entry("Yakuake", "Qt;KDE;System;TerminalEmulator;"));
        writeFile(system + u"org.gnome.Console.desktop"_s, entry("Console", "GNOME;GTK;System;TerminalEmulator;Utility;"));
        writeFile(flatpak + u"org.gnome.Ptyxis.desktop"_s, entry("Ptyxis", "GNOME;GTK;System;TerminalEmulator;Utility;"));
        // StartupWMClass lets an X11 window class find an entry whose file name differs from that
        // class.
        writeFile(system + u"com.mitchellh.ghostty.desktop"_s,
                  entry("Ghostty", "System;TerminalEmulator;", "StartupWMClass=com.mitchellh.ghostty\n"));
        writeFile(system + u"code.desktop"_s, entry("Visual Studio Code", "TextEditor;Development;IDE;",
                                                   "StartupWMClass=Code\n[Desktop Action new-empty-window]\n"
                                                   "Name=New Empty Window\nExec=code --new-window\n"));
        writeFile(system + u"org.kde.kate.desktop"_s, entry("Kate", "Qt;KDE;Utility;TextEditor;"));
        // The category only in an action's group, which does not describe the application.
        writeFile(system + u"notes.desktop"_s,
                  "[Desktop Entry]\nType=Application\nName=Notes\n[Desktop Action shell]\nCategories=TerminalEmulator;\n");
        static constexpr char notText[] = "\x00\xff[Desktop Entry\nCategories\n=TerminalEmulator\n";
        // The length is passed explicitly so bytes after a zero byte are kept; the minus one drops
        // only the terminating zero.
        writeFile(system + u"broken.desktop"_s, QByteArray(notText, sizeof notText - 1));
        // A user's own entries come first: this one hides Tilda's.
        writeFile(folders->filePath(u"home/applications/tilda.desktop"_s), entry("Tilda", "Utility;", "Hidden=true\n"));
    }
    static void TearDownTestSuite()
    {
        delete folders;
        folders = nullptr;
    }

    static TerminalEmulators fromEnvironment()
    {
        // The variables are set only around the construction; later lookups, as the second test
        // shows, still search these folders.
        ScopedEnvironment home("XDG_DATA_HOME", folders->filePath(u"home"_s).toUtf8());
        ScopedEnvironment dirs("XDG_DATA_DIRS",
                            (folders->filePath(u"flatpak/exports/share"_s) + u':' + folders->filePath(u"usr/share"_s)).toUtf8());
        return TerminalEmulators();
    }

    // Owned raw pointer, created in SetUpTestSuite and freed in TearDownTestSuite.
    static QTemporaryDir *folders;
};
QTemporaryDir *TerminalEmulatorsByDesktopEntry::folders = nullptr;

TEST_F(TerminalEmulatorsByDesktopEntry, DecideTheChordOfWindowsMissingFromTheTable)
{
    // One owner serves every case: its process holds a master, and its child holds only the
    // terminal.
    PseudoTerminalOwner ownsTerminal;
    ASSERT_TRUE(ownsTerminal.started());
    struct Case
    {
        const char *what;
        TerminalEmulators::Window window;
        PasteChord chord;
    };
    // The order of precedence: an entry that names an editor wins over a held master, so editors
    // keep Ctrl+V; without a usable entry the master decides; a hidden entry counts as no entry.
    const Case cases[] = {
        {"Guake on X11", {.windowClass = u"Guake"_s}, PasteChord::controlShiftV},
        {"Yakuake on Wayland", {.appId = u"org.kde.yakuake"_s}, PasteChord::controlShiftV},
        {"GNOME Console on Wayland", {.appId = u"org.gnome.Console"_s}, PasteChord::controlShiftV},
        {"Ptyxis as a Flatpak", {.appId = u"org.gnome.Ptyxis"_s}, PasteChord::controlShiftV},
        {"Ghostty on X11, by StartupWMClass", {.windowClass = u"com.mitchellh.ghostty"_s}, PasteChord::controlShiftV},
        {"Ghostty on Wayland", {.appId = u"com.mitchellh.ghostty"_s}, PasteChord::controlShiftV},
        // Its pseudo-terminals are for the terminal panel: the entry says it is an editor.
        {"VS Code with a terminal panel",
         {.windowClass = u"Code"_s, .localProcessId = ownsTerminal.processId()},
         PasteChord::controlV},
        {"Kate with its terminal tool view",
         {.appId = u"org.kde.kate"_s, .localProcessId = ownsTerminal.processId()},
         PasteChord::controlV},
        {"a category in an action's group only", {.windowClass = u"notes"_s}, PasteChord::controlV},
        {"an entry that is not text", {.windowClass = u"broken"_s}, PasteChord::controlV},
        {"Tilda hidden by the user's own entry", {.windowClass = u"Tilda"_s}, PasteChord::controlV},
        {"an unknown class", {.windowClass = u"Frobnicator"_s}, PasteChord::controlV},
        // No entry: the pseudo-terminal master decides.
        {"an unknown class holding a terminal",
         {.windowClass = u"Frobnicator"_s, .localProcessId = ownsTerminal.processId()},
         PasteChord::controlShiftV},
        {"an unknown class running in a terminal",
         {.windowClass = u"Frobnicator"_s, .localProcessId = ownsTerminal.childId()},
         PasteChord::controlV},
        {"Tilda, its entry hidden, holding a terminal",
         {.windowClass = u"Tilda"_s, .localProcessId = ownsTerminal.processId()},
         PasteChord::controlShiftV},
    };
    TerminalEmulators terminals = fromEnvironment();
    for (const Case &c : cases)
        EXPECT_EQ(name(terminals.chordFor(c.window)), name(c.chord)) << c.what;
}

TEST_F(TerminalEmulatorsByDesktopEntry, SeeAnEntryInstalledAfterTheFirstQuestion)
{
    TerminalEmulators terminals = fromEnvironment();
    // The first lookup misses, and the entry is then written after it.
    EXPECT_EQ(terminals.chordFor({.appId = u"io.example.NewTerm"_s}), PasteChord::controlV);
    const QString path = folders->filePath(u"home/applications/vendor/io.example.NewTerm.desktop"_s);
    // In a subfolder the id carries the folder's name.
    writeFile(path, entry("New Term", "System;TerminalEmulator;"));
    EXPECT_EQ(terminals.chordFor({.appId = u"io.example.NewTerm"_s}), PasteChord::controlV);
    // The file vendor/io.example.NewTerm.desktop gets the id vendor-io.example.NewTerm, so only
    // that id matches; the bare name still misses.
    EXPECT_EQ(terminals.chordFor({.appId = u"vendor-io.example.NewTerm"_s}), PasteChord::controlShiftV);
    QFile::remove(path);
    // Once the file is removed, the same id falls back to Ctrl+V.
    EXPECT_EQ(terminals.chordFor({.appId = u"vendor-io.example.NewTerm"_s}), PasteChord::controlV);
}

TEST(DesktopEntryIndex, FoldersFollowTheXdgBaseDirectoryRules)
{
    {
        ScopedEnvironment home("XDG_DATA_HOME", "/home/u/data");
        // A relative entry and an empty entry are dropped, and applications is appended to each
        // remaining folder.
        ScopedEnvironment dirs("XDG_DATA_DIRS", "/var/lib/flatpak/exports/share:relative/share::/usr/share");
        EXPECT_EQ(platform::DesktopEntryIndex::standardApplicationFolders(),
                  QStringList({u"/home/u/data/applications"_s, u"/var/lib/flatpak/exports/share/applications"_s,
                               u"/usr/share/applications"_s}));
    }
    // Empty variables fall back to the XDG defaults, ~/.local/share and
    // /usr/local/share:/usr/share.
    ScopedEnvironment home("XDG_DATA_HOME", "");
    ScopedEnvironment dirs("XDG_DATA_DIRS", "");
    EXPECT_EQ(platform::DesktopEntryIndex::standardApplicationFolders(),
              QStringList({QDir::homePath() + u"/.local/share/applications"_s, u"/usr/local/share/applications"_s,
                           u"/usr/share/applications"_s}));
}

TEST(PseudoTerminalMaster, IsHeldByTheTerminalSideOnly)
{
    // Held in an optional so the owner can be destroyed partway through and its process id checked
    // once it has stopped.
    std::optional<PseudoTerminalOwner> ownsTerminal(std::in_place);
    ASSERT_TRUE(ownsTerminal->started());
    EXPECT_TRUE(platform::holdsPseudoTerminalMaster(ownsTerminal->processId()));
    // The program in the terminal has the terminal open, not its master.
    EXPECT_FALSE(platform::holdsPseudoTerminalMaster(ownsTerminal->childId()));
    EXPECT_FALSE(platform::holdsPseudoTerminalMaster(QCoreApplication::applicationPid()));

    const qint64 gone = ownsTerminal->processId();
    ownsTerminal.reset();
    EXPECT_FALSE(platform::holdsPseudoTerminalMaster(gone));
    // Process ids 0 and -1 name no single process, and both give false.
    EXPECT_FALSE(platform::holdsPseudoTerminalMaster(0));
    EXPECT_FALSE(platform::holdsPseudoTerminalMaster(-1));
}
