#pragma once

#include "widgets/ProgramModule.h"

#include <functional>

class QWidget;

namespace copycheck {

class CopyStatisticsWindow;
class StatisticsReader;

// Makes the statistics window over `statistics`, parented to `parent`.
using StatisticsWindowMaker =
    std::function<CopyStatisticsWindow*(StatisticsReader& statistics, QWidget* parent)>;

// The statistics window as the program makes it: from a module with Qt Charts, loaded the first
// time the statistics are opened, so that Qt Charts is not loaded at every start.
inline constexpr char kStatisticsModule[] = "marlek-statistics";
inline constexpr char kStatisticsWindowFunction[] = "marlek_statistics_window";
using StatisticsWindowFunction = CopyStatisticsWindow* (*)(StatisticsReader& statistics,
                                                           QWidget* parent);

// A maker that loads the module from `moduleFolder` when it is first called. The maker throws
// std::runtime_error when the module cannot be loaded.
StatisticsWindowMaker
statisticsWindowFromModule(const QString& moduleFolder = program_module::defaultFolder());

} // namespace copycheck
