/*
 * Hands back a maker that holds the folder's name and, when called, looks up the module's function
 * and passes both its arguments on.
 */
#include "copycheck/StatisticsWindowModule.h"

namespace copycheck {

StatisticsWindowMaker statisticsWindowFromModule(const QString& moduleFolder) {
    return [moduleFolder](StatisticsReader& statistics, QWidget* parent) {
        const auto make = program_module::typedFunction<StatisticsWindowFunction>(
            moduleFolder, QString::fromLatin1(kStatisticsModule), kStatisticsWindowFunction);
        return make(statistics, parent);
    };
}

} // namespace copycheck
