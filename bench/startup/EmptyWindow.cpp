// The floor for start-up figures: an empty main window built with the same Qt, shown as soon as
// the application exists. With --text it shows one line of text as well, which is what any
// window with words in it pays on top: the font database filled, a font found and loaded.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const bool withText = QApplication::arguments().contains(QStringLiteral("--text"));
    QMainWindow window;
    window.setWindowTitle(withText ? QStringLiteral("Qt Window With Text")
                                   : QStringLiteral("Empty Qt Window"));
    if (withText)
        window.setCentralWidget(new QLabel(QStringLiteral("One line of text"), &window));
    window.resize(615, 285);
    window.show();
    return application.exec();
}
