// The floor for start-up figures: an empty main window built with the same Qt, shown as soon as
// the application exists.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Empty Qt Window"));
    window.resize(615, 285);
    window.show();
    return application.exec();
}
