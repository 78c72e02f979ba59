#pragma once

#include "copycheck/CheckRecord.h"
#include "copycheck/SendingCheck.h"
#include "copycheck/StatisticsReader.h"

#include <QString>

#include <vector>

namespace copycheck {

// One CSV cell: quoted where it holds a comma, a quote or a line break, and led by an apostrophe
// where it begins with a character a spreadsheet would take as the start of a formula, so that
// it is read as the text it is.
QString csvCell(const QString& text);

// The header line and one line per check, each ending in a line feed.
QString csvHeader();
QString csvLine(const CheckRecord& check);

// Writes the checks of the statistics file at `databasePath` (none when empty), oldest id first,
// then `unsaved`, to `file`. Opens a connection of its own, so it may run on any thread; the file
// is replaced only when every line is written, never by a cancelled or failed export.
CsvOutcome writeChecksCsv(const QString& databasePath, const std::vector<CheckRecord>& unsaved,
                          const QString& file, const CsvProgress& progress);

// The same for sending checks, in a file of their own: a spreadsheet takes one table per CSV
// file, and the two kinds of check have different columns. A fist figure with nothing to
// measure is an empty cell.
QString sendingCsvHeader();
QString sendingCsvLine(const SendingCheck& check);
CsvOutcome writeSendingCsv(const QString& databasePath, const std::vector<SendingCheck>& unsaved,
                           const QString& file, const CsvProgress& progress);

} // namespace copycheck
