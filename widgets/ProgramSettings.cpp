#include "widgets/ProgramSettings.h"

#include "widgets/SettingsFilePath.h"

#include <QCoreApplication>
#include <QStandardPaths>

namespace {

// Without an organisation name QSettings() refuses to work, so the program's name stands in for
// it until one is set.
QString organisation() {
    return QCoreApplication::organizationName().isEmpty() ? QCoreApplication::applicationName()
                                                          : QCoreApplication::organizationName();
}

} // namespace

QString programSettingsPath() {
    // Where QSettings keeps a user's native settings on Linux; computed here because opening
    // them is what must not happen before the path is looked at.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QLatin1Char('/') + organisation() + QLatin1Char('/') +
           QCoreApplication::applicationName() + QStringLiteral(".conf");
}

std::optional<QString> programSettingsProblem() {
    const QString path = programSettingsPath();
    const std::optional<std::string> problem = widgets::settingsFileProblem(path.toStdString());
    if (!problem)
        return std::nullopt;
    return QStringLiteral("The settings file %1 %2: the program starts with its defaults and "
                          "saves nothing there.")
        .arg(path, QString::fromStdString(*problem));
}

std::unique_ptr<QSettings> programSettings() {
    if (programSettingsProblem())
        return nullptr;
    return std::make_unique<QSettings>(organisation(), QCoreApplication::applicationName());
}
