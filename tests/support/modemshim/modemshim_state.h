/* The shared state of the modem-line shim: one small file, mapped by the shimmed program (through
 * libmarlek_modemshim.so) and by the test that drives it (through ModemShim.h). See ModemShim.h
 * for how a test uses it. */
#ifndef MARLEK_MODEMSHIM_STATE_H
#define MARLEK_MODEMSHIM_STATE_H

#include <pthread.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The device the shim stands in for (a socat pty's path or symlink), and the state file. */
#define MODEMSHIM_DEVICE_VARIABLE "MARLEK_MODEMSHIM_DEVICE"
#define MODEMSHIM_STATE_VARIABLE "MARLEK_MODEMSHIM_STATE"

/* Why a line changed, as the log records it. */
enum modemshim_cause {
    MODEMSHIM_OPEN = 1,    /* the program opened the port: the system raises RTS and DTR */
    MODEMSHIM_CLOSE = 2,   /* the program closed it last: RTS and DTR drop (hang up on close) */
    MODEMSHIM_PROGRAM = 3, /* the program set RTS or DTR (TIOCMSET, TIOCMBIS, TIOCMBIC) */
    MODEMSHIM_TEST = 4     /* the test set CTS, DSR, CD or RI */
};

struct modemshim_event {
    uint64_t sequence;   /* 1, 2, 3 … in the order the changes happened */
    int64_t monotonicNs; /* CLOCK_MONOTONIC when it happened */
    uint32_t lines;      /* all lines (TIOCM_* bits) after the change */
    uint32_t changed;    /* the lines that changed (may be 0: an open that found them up) */
    int32_t cause;       /* enum modemshim_cause */
    int32_t pid;         /* the process that made the change */
};

#define MODEMSHIM_MAGIC 0x4d4c4e53u
#define MODEMSHIM_LOG_CAPACITY 4096

struct modemshim_state {
    uint32_t magic;
    uint32_t size;
    pthread_mutex_t lock; /* process-shared; guards everything below but `wakeups` */
    uint32_t wakeups;     /* futex word: bumped at every change that may end a TIOCMIWAIT */
    uint32_t lines;
    int32_t failErrno; /* non-zero: every line ioctl on the device fails with it (EIO: unplugged) */
    int32_t openCount; /* descriptors of the device open in shimmed programs */
    int32_t refuseWaits; /* non-zero: TIOCMIWAIT fails with ENOTTY, as some drivers' do */
    int32_t waiters;     /* threads in TIOCMIWAIT now, so that a test changes a line after */
    uint64_t deviceRdev; /* the device's number, learnt when the program opens it; 0 before */
    uint32_t counts[4];  /* changes of CTS, DSR, RI, CD, as TIOCGICOUNT counts them */
    uint64_t logCount;   /* events recorded; the log keeps the first MODEMSHIM_LOG_CAPACITY */
    struct modemshim_event log[MODEMSHIM_LOG_CAPACITY];
};

/* Creates (or empties) the state file at `path`, all lines low; 0, or -1 with errno. */
int modemshim_create(const char* path);
/* Maps an existing state file; NULL (with errno) when it is missing or not one. Never unmapped:
 * a waiting thread may still read it. */
struct modemshim_state* modemshim_map(const char* path);

/* Sets the lines in `mask` to those in `lines` and logs the change with `cause`; wakes waiters
 * when an input line changed. Returns the lines after. */
uint32_t modemshim_change(struct modemshim_state* state, uint32_t mask, uint32_t lines, int cause);
uint32_t modemshim_lines(struct modemshim_state* state);
/* How many threads wait in TIOCMIWAIT now. */
int modemshim_waiters(struct modemshim_state* state);
/* Makes every line ioctl on the device fail with `error` (0 to heal), and wakes waiters. */
void modemshim_fail(struct modemshim_state* state, int error);
/* Makes TIOCMIWAIT fail with ENOTTY (`refuse` non-zero), as with drivers that never tell line
 * changes; the other line ioctls keep working. */
void modemshim_refuse_waits(struct modemshim_state* state, int refuse);
/* Copies up to `capacity` events from `first` (0-based) on; returns how many it copied. */
size_t modemshim_read_log(struct modemshim_state* state, size_t first,
                          struct modemshim_event* events, size_t capacity);

#ifdef __cplusplus
}
#endif

#endif
