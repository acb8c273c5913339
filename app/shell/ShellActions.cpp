/*
 * Creates the shell's commands once as member actions and puts these same action objects into the
 * tray menu, the application menu and the window. A text or shortcut set on one action therefore
 * shows in every place it appears. The constructor fixes texts, shortcuts and menu roles, and
 * showShortcut later retitles the toggle. makeTrayMenu and attachMenuBar only add existing
 * actions. The Edit commands are the only actions made per call, as children of this object.
 */
#include "shell/ShellActions.h"

#include <QApplication>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {
// Kept apart from the action so that showShortcut rebuilds the title from it each time instead of
// appending to the current text.
const QString toggleText = u"Start / stop recording"_s;
}

ShellActions::ShellActions(QObject *parent)
    : QObject(parent),
      m_statusLine(u"Voxtrel · Ready"_s),
      m_open(u"Open Voxtrel"_s),
      m_toggle(toggleText),
      m_copyLastTranscript(u"Copy last transcript"_s),
      m_about(u"About Voxtrel"_s),
      m_settings(u"Settings…"_s),
      m_hide(u"Hide Voxtrel"_s),
      m_quit(u"Quit Voxtrel"_s)
{
    // Disabled so that the status line reads as a label and cannot be chosen.
    m_statusLine.setEnabled(false);
    m_settings.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    m_hide.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    m_quit.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Qt would otherwise move these into a platform's application menu under its own titles.
    m_about.setMenuRole(QAction::NoRole);
    m_settings.setMenuRole(QAction::NoRole);
    m_quit.setMenuRole(QAction::NoRole);
}

ShellActions::~ShellActions() = default;

void ShellActions::showShortcut(const QString &shortcutTitle)
{
    // With the title "Ctrl+Space" the item reads "Start / stop recording   Ctrl+Space"; a second
    // call replaces the suffix instead of adding another.
    m_toggle.setText(toggleText + u"   "_s + shortcutTitle);
}

std::unique_ptr<QMenu> ShellActions::makeTrayMenu()
{
    // The caller owns the returned menu; the actions in it stay owned by this object.
    auto menu = std::make_unique<QMenu>();
    menu->addAction(&m_statusLine);
    menu->addSeparator();
    menu->addAction(&m_open);
    menu->addAction(&m_toggle);
    menu->addAction(&m_copyLastTranscript);
    menu->addSeparator();
    menu->addAction(&m_quit);
    return menu;
}

QMenuBar *ShellActions::attachMenuBar(QWidget &window)
{
    auto *bar = new QMenuBar(&window);
    QMenu *application = bar->addMenu(u"Voxtrel"_s);
    application->addAction(&m_about);
    application->addSeparator();
    application->addAction(&m_settings);
    application->addAction(&m_hide);
    application->addAction(&m_quit);

    QMenu *edit = bar->addMenu(u"Edit"_s);
    edit->addAction(editAction(u"Undo"_s, QKeySequence::Undo, "undo()"));
    edit->addAction(editAction(u"Cut"_s, QKeySequence::Cut, "cut()"));
    edit->addAction(editAction(u"Copy"_s, QKeySequence::Copy, "copy()"));
    edit->addAction(editAction(u"Paste"_s, QKeySequence::Paste, "paste()"));
    edit->addAction(editAction(u"Select All"_s, QKeySequence::SelectAll, "selectAll()"));

    // setMenuBar places the bar above the content only when the window has a layout; without one
    // the bar is simply a child of the window.
    if (window.layout())
        window.layout()->setMenuBar(bar);
    // The window keeps its look: a menu bar shows only where the desktop draws it globally.
    if (!bar->isNativeMenuBar())
        bar->hide();
    // Added to the window so that their shortcuts work there even when the menu bar is hidden.
    window.addActions({&m_settings, &m_hide, &m_quit});
    return bar;
}

QAction *ShellActions::editAction(const QString &text, QKeySequence::StandardKey key, const char *slot)
{
    auto *action = new QAction(text, this);
    action->setShortcut(key);
    // A focused text field takes these keys itself; from a global menu the command is sent to it.
    action->setShortcutContext(Qt::WidgetShortcut);
    connect(action, &QAction::triggered, this, [slot] {
        QWidget *focus = QApplication::focusWidget();
        // A slot signature such as "copy()" is looked up in the focused widget's meta-object, and
        // a widget without it ignores the command; chopped(2) turns "copy()" into the name "copy"
        // that invokeMethod needs.
        if (focus && focus->metaObject()->indexOfMethod(slot) >= 0)
            QMetaObject::invokeMethod(focus, QByteArray(slot).chopped(2).constData());
    });
    return action;
}
