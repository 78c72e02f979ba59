/*
 * Locates a module's shared library and looks up one exported function in it; a failure of either
 * step is thrown with the file's path in its text.
 */
#include "widgets/ProgramModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

namespace program_module {

QString defaultFolder() {
    // cleanPath folds ".." in the text alone: /a/bin/../lib becomes /a/lib.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1Char('/') +
                           QStringLiteral(MARLEK_MODULE_RELATIVE_DIR));
}

void* function(const QString& folder, const QString& name, const char* symbol) {
    const QString file = QDir(folder).filePath(QStringLiteral("lib%1.so").arg(name));
    // The library stays loaded when this handle goes: windows it made outlive the call.
    QLibrary library(file);
    if (!library.load())
        throw std::runtime_error(
            QStringLiteral("Cannot load %1: %2").arg(file, library.errorString()).toStdString());
    const QFunctionPointer found = library.resolve(symbol);
    if (!found)
        throw std::runtime_error(QStringLiteral("Cannot find %1 in %2")
                                     .arg(QString::fromLatin1(symbol), file)
                                     .toStdString());
    // The cast drops the function's type, so the caller must cast back to the exact exported type.
    return reinterpret_cast<void*>(found);
}

} // namespace program_module
