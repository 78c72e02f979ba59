#pragma once

class QWidget;

// Turns SIGTERM, SIGINT and SIGHUP (log-out, Ctrl+C, a closed terminal) into closing `window`, so
// that the program ends as it does when the user closes it: with the volume it found put back.
void closeOnTerminationSignals(QWidget& window);
