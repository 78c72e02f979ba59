// The keyer exchange: C functions that give a program access to the keyer's transmit and
// receive buffers and to its settings. Symbols are 8-bit character codes.
#pragma once

#include <stdint.h>

#define BRENOXEX_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

// Opens the exchange and starts keying: Morse with PARIS timing at the keyer's settings (20 WPM
// and 700 Hz unless set otherwise, see _BrenoxSetKeyerValue), as a sine with raised-cosine edges
// on a sample-exact timeline. Must come before the buffer functions; later calls change nothing
// and return the same. The argument is accepted for compatibility (callers pass 1). Returns
// within 50 ms whatever the sound server does (it is reached on the keyer's own thread):
//    1  audible: the keyer's playback stream on the sound server (PulseAudio, or PipeWire's
//       PulseAudio service) is ready; it is this process's own stream and stays open for the
//       life of the process;
//    0  silent: no sound server answered in time, so the same timeline is paced by the
//       monotonic clock without sound. A server that answers later takes over the sound from
//       the next character on;
//   -1  no keyer: no keying thread could be started; nothing is keyed.
BRENOXEX_API int32_t _BrenoxExchangeInit(int32_t mode);

// Appends the low 8 bits of `symbol` to the transmit buffer; it is keyed after everything put
// before it. Returns 1, or 0 when the buffer was full and the symbol was dropped.
// Keyed: a-z and A-Z (as small letters), 0-9, . , ? / = + - @ ( ) " ' : ; ! , "*" as the start
// sign -.-.- , "+" as the end sign .-.-. , Latin-1 ä ö ü é and Ä Ö Ü É. A space is a word space
// (seven units between words). CR (13) and LF (10) make no sound but still reach the receive
// buffer, in their place, so that line ends show there. Any other code is skipped in its turn
// without delay and never reaches the receive buffer: nothing was sent.
BRENOXEX_API int32_t _BrenoxPutSymToTxBuffer(int32_t symbol);

// Takes the next symbol that has not been keyed yet out of the transmit buffer: it will no
// longer be keyed. Returns -1 when the buffer is empty. The keyer takes one symbol at a time,
// when its first sample is rendered (a few tens of milliseconds before it is heard), so the
// buffer holds exactly what has not begun to sound.
BRENOXEX_API int32_t _BrenoxGetSymFromTxBuffer(void);

// Takes the oldest keyed symbol out of the receive buffer; -1 when it is empty. A symbol is
// appended once its last mark has been heard, by the stream's playback position (a space when
// its silence begins), in keyed order.
BRENOXEX_API int32_t _BrenoxGetSymFromRxBuffer(void);

// Sets one keyer value by name; returns 1 if applied, 0 if the name is unknown or the value out
// of range (nothing changes then). Works before and after _BrenoxExchangeInit and from any
// thread; the keyer takes the values up at the start of each character, never inside one.
//    "wpm"                 character speed, 5 … 80 WPM (20). Lowering it below the effective
//                          speed lowers that with it.
//    "effective_wpm"       Farnsworth effective speed, 5 … the character speed (20): characters
//                          keep their speed, the gaps between them grow so that "PARIS " takes
//                          60 / effective_wpm seconds (ARRL rule: extra time per word
//                          ta = (60c − 37.2s) / (s·c) s, character gap 3·ta/19, word gap 7·ta/19)
//    "tone_hz"             300 … 1500 Hz (700)
//    "rise_ms"             rise and fall time of each mark, raised cosine, 1 … 15 ms (5)
//    "noise_snr_db"        band noise, −10 … +30 dB in the noise bandwidth; NaN = off (off)
//    "noise_bandwidth_hz"  100 … 3000 Hz (500)
//    "qsb_depth"           fading depth 0 … 1 (0 = off)
//    "qsb_period_s"        fading period 2 … 30 s (10)
//    "qrm_offset_hz"       interfering station's offset, −1000 … −50 or 50 … 1000 Hz (200)
//    "qrm_level_db"        its level, −30 … +10 dB against the signal; NaN = off (off)
//    "key_mode"            the learner's key (_BrenoxKeyLines): 0 straight key, 1 iambic A,
//                          2 iambic B, 3 ultimatic (0)
//    "key_wpm"             the paddle keyer's speed, 5 … 60 WPM (20)
// The timing: unit = 1.2 s / wpm; dot 1 unit, dash 3, gap inside a character 1.
BRENOXEX_API int _BrenoxSetKeyerValue(const char* name, double value);

// Reads one keyer value by name (the names above); returns NaN for an unknown name.
BRENOXEX_API double _BrenoxGetKeyerValue(const char* name);

// 1 while a symbol is waiting in the transmit buffer or sounding, up to the end of its last mark
// as heard; else 0. Any thread, before or after _BrenoxExchangeInit.
BRENOXEX_API int _BrenoxKeyerBusy(void);

// Stops the keying: empties the transmit buffer (its symbols are neither keyed nor reported) and
// ends the sounding symbol at its next element boundary: a mark already sounding falls with its
// usual edge, so there is no click, and nothing more of that symbol is keyed or reported.
// Returns 1 if anything was waiting or sounding, else 0. Any thread.
BRENOXEX_API int _BrenoxStop(void);

// The learner's key, now: bit 0 the dit paddle or the straight key closed, bit 1 the dah paddle
// closed (other bits are ignored). Any thread; returns at once. The keyer sounds the sidetone
// ("tone_hz", "rise_ms") through its own low-latency path, keys the paddles at "key_wpm" in the
// "key_mode" (see _BrenoxSetKeyerValue) and decodes what is keyed (_BrenoxGetSymFromKeyBuffer).
// A key closed while practice is keyed ends that keying first, as _BrenoxStop does (break-in).
// Returns 1, or 0 before _BrenoxExchangeInit or when no keyer runs.
BRENOXEX_API int _BrenoxKeyLines(int32_t lines);

// Takes the next character decoded from the learner's keying, in keyed order: the same codes as
// the other buffers (capital letters), 32 after a word space, 0 for a pattern that is no
// character; -1 when none is ready.
BRENOXEX_API int32_t _BrenoxGetSymFromKeyBuffer(void);

// Takes the next element of the learner's keying as the decoder read it, in order, with the
// decoded characters: returns its kind (1 dit, 2 dah, 3 space inside a character, 4 space
// between characters, 5 word space) and stores its length in microseconds in `*microseconds`
// (when not null); -1 when none is ready.
BRENOXEX_API int32_t _BrenoxGetElementFromKeyBuffer(int32_t* microseconds);

// Plays the keyer's sound (the practice keying and the sidetone) through the sound server's sink
// named `device` (its PulseAudio name, e.g. a radio's USB sound codec), from now on; NULL or ""
// plays through the server's default. Any thread, before or after _BrenoxExchangeInit; returns
// within about 50 ms. Returns 1 when taken up (or kept for a server that has not answered yet, or
// for the start), 0 when the server knows no sink of that name: the sound stays where it was.
BRENOXEX_API int _BrenoxSetOutputDevice(const char* device);

#ifdef __cplusplus
}
#endif
