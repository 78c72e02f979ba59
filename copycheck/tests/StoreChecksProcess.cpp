// One instance of the program's store in a process of its own: waits until the file named by its
// second argument exists, so that two of it start storing together, then stores three checks in
// the statistics file named by its first. Exits 1, saying why, when a check is not in the file.
#include "copycheck/CopyStatistics.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 3)
        return 2;
    while (!QFile::exists(arguments[2]))
        QThread::yieldCurrentThread();
    int failures = 0;
    copycheck::CopyStatistics store(arguments[1], [&](const QString& message) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
        ++failures;
    });
    for (int i = 0; i < 3; ++i) {
        const copycheck::CopyAlignment alignment = copycheck::alignCopy(u"abcde", u"abcdx");
        copycheck::CheckRecord check;
        check.timeMs = 1000 + i;
        check.characterSet = u"abcde";
        check.source = 1;
        check.score = alignment.score;
        check.sentCount = alignment.sentCount;
        check.rightCount = alignment.rightCount;
        check.characters = copycheck::tallyCharacters(alignment);
        if (!store.store(check))
            ++failures;
    }
    return failures == 0 ? 0 : 1;
}
