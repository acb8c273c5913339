#pragma once

#include <QWidget>

// The program's one window: the main view on white, 780 × 720 to begin with, never smaller than
// 700 × 680. Closing it only hides it; the program lives on in the tray. It tells whether it can
// be seen, so that work only the eye needs (the level meter) can pause while it cannot.
class MainWindow final : public QWidget
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *content, QWidget *parent = nullptr);

    // Shown and not minimised.
    bool isOnScreen() const { return m_onScreen; }
    // Places the window in the middle of its screen's free area.
    void centre();

Q_SIGNALS:
    void onScreenChanged(bool onScreen);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateOnScreen();

    bool m_onScreen = false;
};
