/* libmarlek_modemshim.so: preloaded into a program (LD_PRELOAD), it gives the modem lines of one
 * serial device that has none (a socat pty) to that program, with the state in a shared file the
 * test drives (see ModemShim.h). Every other descriptor and ioctl goes to the system untouched. */
#define _GNU_SOURCE
#include "modemshim_state.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <linux/serial.h>
#include <poll.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#define EXPORTED __attribute__((visibility("default")))

static const uint32_t program_lines = TIOCM_RTS | TIOCM_DTR;
static const uint32_t input_lines = TIOCM_CTS | TIOCM_DSR | TIOCM_RNG | TIOCM_CAR;

/* The state file named by the environment now; tests may name a new one for each case. */
static struct modemshim_state* current_state(void) {
    static pthread_mutex_t guard = PTHREAD_MUTEX_INITIALIZER;
    static char mapped_path[4096];
    static struct modemshim_state* mapped;
    const char* path = getenv(MODEMSHIM_STATE_VARIABLE);
    if (!path || !*path || strlen(path) >= sizeof mapped_path)
        return NULL;
    pthread_mutex_lock(&guard);
    if (!mapped || strcmp(path, mapped_path) != 0) {
        mapped = modemshim_map(path);
        strcpy(mapped_path, mapped ? path : "");
    }
    struct modemshim_state* state = mapped;
    pthread_mutex_unlock(&guard);
    return state;
}

static int same_device(const struct stat* a, const struct stat* b) {
    return S_ISCHR(a->st_mode) && S_ISCHR(b->st_mode) && a->st_rdev == b->st_rdev;
}

/* Whether `path`, as opened relative to `dirfd`, is the device the shim stands in for. */
static int is_shimmed_path(int dirfd, const char* path) {
    const char* device = getenv(MODEMSHIM_DEVICE_VARIABLE);
    struct stat opened, shimmed;
    return device && *device && fstatat(dirfd, path, &opened, 0) == 0 &&
           stat(device, &shimmed) == 0 && same_device(&opened, &shimmed);
}

/* The state, when `fd` is a descriptor of the shimmed device (a dup or a symlink's alike). */
static struct modemshim_state* shimmed_state(int fd) {
    struct modemshim_state* state = current_state();
    struct stat status;
    if (!state || fd < 0 || fstat(fd, &status) != 0 || !S_ISCHR(status.st_mode))
        return NULL;
    pthread_mutex_lock(&state->lock);
    const uint64_t device = state->deviceRdev;
    pthread_mutex_unlock(&state->lock);
    return device != 0 && status.st_rdev == device ? state : NULL;
}

/* As the system does at every open of a serial port (unless its speed is 0): RTS and DTR up. */
static int opened(int fd, int dirfd, const char* path) {
    struct modemshim_state* state =
        fd >= 0 && is_shimmed_path(dirfd, path) ? current_state() : NULL;
    struct stat status;
    if (!state || fstat(fd, &status) != 0)
        return fd;
    pthread_mutex_lock(&state->lock);
    state->deviceRdev = status.st_rdev;
    ++state->openCount;
    pthread_mutex_unlock(&state->lock);
    modemshim_change(state, program_lines, program_lines, MODEMSHIM_OPEN);
    return fd;
}

static void* next_symbol(const char* name) { return dlsym(RTLD_NEXT, name); }

static mode_t mode_argument(int flags, va_list arguments) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, mode_t) : 0;
}

#define OPEN_WRAPPER(name)                                                                         \
    EXPORTED int name(const char* path, int flags, ...) {                                          \
        static int (*next)(const char*, int, ...);                                                 \
        if (!next)                                                                                 \
            next = next_symbol(#name);                                                             \
        va_list arguments;                                                                         \
        va_start(arguments, flags);                                                                \
        const mode_t mode = mode_argument(flags, arguments);                                       \
        va_end(arguments);                                                                         \
        return opened(next(path, flags, mode), AT_FDCWD, path);                                    \
    }
#define OPENAT_WRAPPER(name)                                                                       \
    EXPORTED int name(int dirfd, const char* path, int flags, ...) {                               \
        static int (*next)(int, const char*, int, ...);                                            \
        if (!next)                                                                                 \
            next = next_symbol(#name);                                                             \
        va_list arguments;                                                                         \
        va_start(arguments, flags);                                                                \
        const mode_t mode = mode_argument(flags, arguments);                                       \
        va_end(arguments);                                                                         \
        return opened(next(dirfd, path, flags, mode), dirfd, path);                                \
    }
#define FORTIFIED_OPEN_WRAPPER(name)                                                               \
    EXPORTED int name(const char* path, int flags) {                                               \
        static int (*next)(const char*, int);                                                      \
        if (!next)                                                                                 \
            next = next_symbol(#name);                                                             \
        return opened(next(path, flags), AT_FDCWD, path);                                          \
    }

OPEN_WRAPPER(open)
OPEN_WRAPPER(open64)
OPENAT_WRAPPER(openat)
OPENAT_WRAPPER(openat64)
FORTIFIED_OPEN_WRAPPER(__open_2)
FORTIFIED_OPEN_WRAPPER(__open64_2)

/* As the system does at the last close with hang-up on close (the default): RTS and DTR drop. */
EXPORTED int close(int fd) {
    static int (*next)(int);
    if (!next)
        next = next_symbol("close");
    struct modemshim_state* state = shimmed_state(fd);
    const int result = next(fd);
    if (!state || result != 0)
        return result;
    pthread_mutex_lock(&state->lock);
    const int stillOpen = state->openCount > 0 ? --state->openCount : 0;
    pthread_mutex_unlock(&state->lock);
    if (stillOpen == 0)
        modemshim_change(state, program_lines, 0, MODEMSHIM_CLOSE);
    return result;
}

/* A port whose far end is gone (socat ended) reads as unplugged, as a vanished adapter does. */
static int failure(struct modemshim_state* state, int fd) {
    pthread_mutex_lock(&state->lock);
    const int error = state->failErrno;
    pthread_mutex_unlock(&state->lock);
    if (error)
        return error;
    struct pollfd hangup = {.fd = fd, .events = 0};
    return poll(&hangup, 1, 0) == 1 && (hangup.revents & (POLLHUP | POLLNVAL)) ? EIO : 0;
}

static int fail(int error) {
    errno = error;
    return -1;
}

static int changes_seen(struct modemshim_state* state, uint32_t mask, uint32_t counts[4],
                        int waiting) {
    static const uint32_t lines[4] = {TIOCM_CTS, TIOCM_DSR, TIOCM_RNG, TIOCM_CAR};
    int changed = 0;
    pthread_mutex_lock(&state->lock);
    state->waiters += waiting;
    for (int i = 0; i < 4; ++i) {
        changed |= (mask & lines[i]) && state->counts[i] != counts[i];
        counts[i] = state->counts[i];
    }
    pthread_mutex_unlock(&state->lock);
    return changed;
}

/* TIOCMIWAIT: sleeps until one of the input lines in `mask` changes. A signal ends the wait with
 * EINTR, as the system's does for a handler without SA_RESTART. The far end going away cannot
 * wake the futex, so the wait looks at the line every 20 ms as well. */
static int wait_for_change(struct modemshim_state* state, int fd, uint32_t mask) {
    pthread_mutex_lock(&state->lock);
    const int refused = state->refuseWaits;
    pthread_mutex_unlock(&state->lock);
    if (refused)
        return fail(ENOTTY);
    uint32_t counts[4];
    changes_seen(state, 0, counts, 1);
    int error = 0;
    for (;;) {
        const uint32_t wakeups = __atomic_load_n(&state->wakeups, __ATOMIC_SEQ_CST);
        if (changes_seen(state, mask, counts, 0))
            break;
        if ((error = failure(state, fd)))
            break;
        const struct timespec limit = {0, 20 * 1000 * 1000};
        if (syscall(SYS_futex, &state->wakeups, FUTEX_WAIT, wakeups, &limit, NULL, 0) != 0 &&
            errno == EINTR) {
            error = EINTR;
            break;
        }
    }
    changes_seen(state, 0, counts, -1);
    return error ? fail(error) : 0;
}

static int counters(struct modemshim_state* state, struct serial_icounter_struct* out) {
    memset(out, 0, sizeof *out);
    pthread_mutex_lock(&state->lock);
    out->cts = (int)state->counts[0];
    out->dsr = (int)state->counts[1];
    out->rng = (int)state->counts[2];
    out->dcd = (int)state->counts[3];
    pthread_mutex_unlock(&state->lock);
    return 0;
}

static int line_ioctl(struct modemshim_state* state, int fd, unsigned long request,
                      void* argument) {
    const int error = failure(state, fd);
    if (error)
        return fail(error);
    if (request == TIOCMIWAIT)
        return wait_for_change(state, fd, (uint32_t)(uintptr_t)argument & input_lines);
    if (request == TIOCGICOUNT)
        return counters(state, argument);
    if (request == TIOCMGET) {
        *(int*)argument = (int)modemshim_lines(state);
        return 0;
    }
    const uint32_t value = (uint32_t) * (const int*)argument & program_lines;
    if (request == TIOCMSET)
        modemshim_change(state, program_lines, value, MODEMSHIM_PROGRAM);
    else if (request == TIOCMBIS)
        modemshim_change(state, value, value, MODEMSHIM_PROGRAM);
    else
        modemshim_change(state, value, 0, MODEMSHIM_PROGRAM);
    return 0;
}

EXPORTED int ioctl(int fd, unsigned long request, ...) {
    static int (*next)(int, unsigned long, ...);
    if (!next)
        next = next_symbol("ioctl");
    va_list arguments;
    va_start(arguments, request);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    const int lineRequest = request == TIOCMGET || request == TIOCMSET || request == TIOCMBIS ||
                            request == TIOCMBIC || request == TIOCMIWAIT || request == TIOCGICOUNT;
    struct modemshim_state* state = lineRequest ? shimmed_state(fd) : NULL;
    return state ? line_ioctl(state, fd, request, argument) : next(fd, request, argument);
}

/* Lets a test ask whether it runs with the shim preloaded. */
EXPORTED const int marlek_modemshim_loaded = 1;
