#pragma once

#include "widgets/ProgramModule.h"

#include <functional>

class QWidget;

namespace copycheck {

class StatisticsReader;

// What the copy check window needs of the statistics window, which lives in the module: an
// interface with nothing out of line, so that the program needs none of the module's code or
// type information (a sanitized build checks the type of every call through a pointer).
class StatisticsView {
public:
    virtual ~StatisticsView() = default;
    virtual QWidget& widget() = 0;
    // Reads the statistics again and redraws.
    virtual void reload() = 0;
};

// The program's setting (QSettings, a bool) for whether the weak-character drill counts the
// sending checks: written by the statistics window, read by the copy check window at start.
inline constexpr char kSendingInDrillSetting[] = "copyCheck/drillCountsSending";

// Makes the statistics window over `statistics`, parented to `parent`.
using StatisticsWindowMaker =
    std::function<StatisticsView*(StatisticsReader& statistics, QWidget* parent)>;

// The statistics window as the program makes it: from a module with Qt Charts, loaded the first
// time the statistics are opened, so that Qt Charts is not loaded at every start.
inline constexpr char kStatisticsModule[] = "marlek-statistics";
inline constexpr char kStatisticsWindowFunction[] = "marlek_statistics_window";
using StatisticsWindowFunction = StatisticsView* (*)(StatisticsReader& statistics, QWidget* parent);

// A maker that loads the module from `moduleFolder` when it is first called. The maker throws
// std::runtime_error when the module cannot be loaded.
StatisticsWindowMaker
statisticsWindowFromModule(const QString& moduleFolder = program_module::defaultFolder());

} // namespace copycheck
