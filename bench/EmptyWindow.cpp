// The start-up floor: an empty Qt Widgets window of the main window's size, a program of its
// own that links nothing of Voxtrel's.
#include <QApplication>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(780, 720);
    window.show();
    return app.exec();
}
