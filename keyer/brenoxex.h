// The keyer exchange: four C functions that give a program access to the keyer's transmit and
// receive buffers. Symbols are 8-bit character codes.
#pragma once

#include <stdint.h>

#define BRENOXEX_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

// Opens the exchange and starts keying. Must come before any other call; later calls change
// nothing. The argument is accepted for compatibility (callers pass 1). Returns 1 when the Morse
// is heard through the sound server, 0 when it is keyed silently with the same timing.
BRENOXEX_API int32_t _BrenoxExchangeInit(int32_t mode);

// Appends the low 8 bits of `symbol` to the transmit buffer; it is keyed after everything put
// before it. Returns 1, or 0 when the buffer was full and the symbol was dropped.
BRENOXEX_API int32_t _BrenoxPutSymToTxBuffer(int32_t symbol);

// Takes the next symbol that has not been keyed yet out of the transmit buffer: it will no
// longer be keyed. Returns -1 when the buffer is empty.
BRENOXEX_API int32_t _BrenoxGetSymFromTxBuffer(void);

// Takes the oldest keyed symbol out of the receive buffer; -1 when it is empty.
BRENOXEX_API int32_t _BrenoxGetSymFromRxBuffer(void);

#ifdef __cplusplus
}
#endif
