/*
 * Gives C callers the one Exchange object: the functions keep no state here and pass their
 * arguments to Exchange::instance(), so calls from different places all meet in the same buffers
 * and settings. Where Exchange answers yes or no, the caller gets 1 or 0.
 */
#include "keyer/brenoxex.h"

#include "keyer/Exchange.h"

#include <cmath>

using brenoxex::Exchange;

int32_t _BrenoxExchangeInit(int32_t mode) { return Exchange::instance().init(mode); }

int32_t _BrenoxPutSymToTxBuffer(int32_t symbol) { return Exchange::instance().put(symbol) ? 1 : 0; }

int32_t _BrenoxGetSymFromTxBuffer(void) { return Exchange::instance().takeTransmit(); }

int32_t _BrenoxGetSymFromRxBuffer(void) { return Exchange::instance().takeReceive(); }

// A null name gives 0, as an unknown one does, and never reaches Exchange.
int _BrenoxSetKeyerValue(const char* name, double value) {
    return name && Exchange::instance().setKeyerValue(name, value) ? 1 : 0;
}

double _BrenoxGetKeyerValue(const char* name) {
    return name ? Exchange::instance().keyerValue(name) : NAN;
}

int _BrenoxKeyerBusy(void) { return Exchange::instance().busy() ? 1 : 0; }

int _BrenoxStop(void) { return Exchange::instance().stop() ? 1 : 0; }

int _BrenoxKeyLines(int32_t lines) { return Exchange::instance().keyLines(lines) ? 1 : 0; }

int32_t _BrenoxGetSymFromKeyBuffer(void) { return Exchange::instance().takeKeyed(); }

int32_t _BrenoxGetElementFromKeyBuffer(int32_t* microseconds) {
    return Exchange::instance().takeKeyedElement(microseconds);
}

int _BrenoxSetOutputDevice(const char* device) {
    return Exchange::instance().setOutputDevice(device);
}
