#pragma once

#include <QSettings>
#include <QString>

#include <memory>
#include <optional>

// The program's own settings file: "<name>/<name>.conf" in the user's configuration folder.
QString programSettingsPath();

// What lies at that path that is no settings file (a FIFO, a device, a link to one), for a
// message naming the path; nothing when the file may be opened or made.
std::optional<QString> programSettingsProblem();

// The program's own settings, or nothing when what lies at their path is no settings file: the
// program then runs with its defaults and saves nothing there.
std::unique_ptr<QSettings> programSettings();
