/*
 * Hosts one content widget edge to edge on a white background and emits onScreenChanged whenever
 * the window changes between shown-and-not-minimised and any other state. Show, hide and
 * window-state-change events all lead to updateOnScreen, which compares against the cached flag
 * and emits only on a real change. A hide made by the program, not by the system, also queues the
 * release of the native window.
 */
#include "shell/MainWindow.h"

#include <QEvent>
#include <QHideEvent>
#include <QMetaObject>
#include <QScreen>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

MainWindow::MainWindow(QWidget *content, QWidget *parent) : QWidget(parent)
{
    setWindowTitle(u"Voxtrel"_s);
    setMinimumSize(700, 680);
    resize(780, 720);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    // With zero margins and zero spacing the content fills the whole window; adding it to this
    // window's layout makes the window its parent.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(content);
}

void MainWindow::centre()
{
    const QScreen *screen = this->screen();
    if (!screen)
        return;
    QRect frame = frameGeometry();
    // The frame rectangle includes the title bar, so the whole window is centred, not only its
    // client area; without a screen the window stays where it is.
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

void MainWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateOnScreen();
}

void MainWindow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    updateOnScreen();
    // Hidden, the window may wait in the tray for hours: its native window and the 2 MB image
    // it is painted into go until it shows again.
    if (!event->spontaneous())
        QMetaObject::invokeMethod(this, [this] {
            // Queued so that the check runs after the hide has finished; a show that arrives in
            // between leaves the window visible, and its native window is kept.
            if (!isVisible())
                destroy();
        }, Qt::QueuedConnection);
}

void MainWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Minimising and restoring change isMinimized without necessarily sending hide or show events,
    // so state changes are checked too.
    if (event->type() == QEvent::WindowStateChange)
        updateOnScreen();
}

void MainWindow::updateOnScreen()
{
    const bool onScreen = isVisible() && !isMinimized();
    // Repeated events, such as a hide that follows a minimise, leave the flag as it is and emit
    // nothing.
    if (onScreen == m_onScreen)
        return;
    m_onScreen = onScreen;
    Q_EMIT onScreenChanged(onScreen);
}
