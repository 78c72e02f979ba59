/*
 * Looks for help at fixed places relative to the program's folder and returns the first that is a
 * file.
 */
#include "app/HelpFiles.h"

#include <QDir>
#include <QFileInfo>

QStringList helpCandidates(const QString& programFolder) {
    const QDir folder(programFolder);
    return {folder.filePath(QStringLiteral("MarlekControl.hlp")),
            QDir::cleanPath(
                folder.filePath(QStringLiteral("../share/doc/marlek-control/manual/index.html")))};
}

QString findHelp(const QString& programFolder) {
    // isFile() passes over a folder that bears the name.
    for (const QString& candidate : helpCandidates(programFolder))
        if (QFileInfo(candidate).isFile())
            return candidate;
    return {};
}
