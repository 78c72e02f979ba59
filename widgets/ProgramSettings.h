#pragma once

#include <QSettings>

#include <memory>

// The program's own settings file ("<name>/<name>.conf" in the user's configuration folder).
// Without an organisation name QSettings() refuses to work, so the program's name stands in for
// it until one is set.
std::unique_ptr<QSettings> programSettings();
