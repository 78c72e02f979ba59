#pragma once

#include <QString>
#include <QStringList>

// Where help is looked for, in this order: the help file beside the program, then the user
// manual installed with it. Never the current folder: a file planted there must not open.
QStringList helpCandidates(const QString& programFolder);

// The first candidate that exists, or an empty string.
QString findHelp(const QString& programFolder);
