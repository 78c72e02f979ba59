// The module with the statistics window and Qt Charts (copycheck/StatisticsWindowModule.h).
#include "copycheck/CopyStatisticsWindow.h"
#include "copycheck/StatisticsWindowModule.h"

#include <type_traits>

extern "C" Q_DECL_EXPORT copycheck::StatisticsView*
marlek_statistics_window(copycheck::StatisticsReader& statistics, QWidget* parent) {
    return TCopyStatisticsWindow::make(statistics, parent);
}

// The module's function has the type its callers expect.
static_assert(
    std::is_same_v<decltype(&marlek_statistics_window), copycheck::StatisticsWindowFunction>);
