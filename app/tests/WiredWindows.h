#pragma once

#include "app/MarlekWindows.h"
#include "keyer/HeldEngine.h"
#include "tests/support/SilentVolume.h"
#include "tests/support/TestApplication.h"

#include <QTemporaryDir>

#include <memory>

// The program's windows wired as the program wires them, for a test: keying held, no errors
// recorded yet, a silent volume, no serial ports, and the learner's files in `files`. `held`, if
// given, is the engine that keys when the test says so.
inline std::unique_ptr<MarlekWindows> wiredWindows(const QTemporaryDir& files,
                                                   brenoxex::HeldEngine** held = nullptr) {
    brenoxex::HeldEngine& engine = brenoxex::holdKeying();
    if (held)
        *held = &engine;
    TestApplication::instance().errors.clear();
    return std::make_unique<MarlekWindows>(
        std::make_unique<SilentVolume>(), TTransceiverWindow::PortEnumerator{},
        UserFiles{files.filePath(QStringLiteral("keyer.conf")),
                  files.filePath(QStringLiteral("statistics.sqlite"))});
}
