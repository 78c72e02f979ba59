/* The shim's shared state: a file both processes map; a process-shared mutex guards it and a
 * futex word wakes the threads waiting in TIOCMIWAIT. */
#define _GNU_SOURCE
#include "modemshim_state.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

/* The shim replaces open() and close() in the program: the state file goes beneath them. */
static int open_directly(const char* path, int flags, mode_t mode) {
    /* Close-on-exec keeps the descriptor out of programs started meanwhile; `mode` matters only
       when the flags create the file. */
    return (int)syscall(SYS_openat, AT_FDCWD, path, flags | O_CLOEXEC, mode);
}

static void close_directly(int fd) { syscall(SYS_close, fd); }

int modemshim_create(const char* path) {
    const int fd = open_directly(path, O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return -1;
    /* Stays MAP_FAILED when ftruncate fails, so one check below covers both failures. Truncating
       to nothing and growing again leaves every byte zero: lines low, counts and log empty. */
    struct modemshim_state* state = MAP_FAILED;
    if (ftruncate(fd, sizeof *state) == 0)
        state = mmap(NULL, sizeof *state, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    /* Saved because closing the descriptor may overwrite errno. */
    const int error = errno;
    close_directly(fd);
    if (state == MAP_FAILED) {
        errno = error;
        return -1;
    }
    /* A default mutex works only among the threads of one process; this one is locked from each
       process that maps the file. */
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    pthread_mutex_init(&state->lock, &attributes);
    pthread_mutexattr_destroy(&attributes);
    state->size = sizeof *state;
    /* Written last, with release order: a process that reads the magic with acquire order also
       sees the finished mutex and size. */
    __atomic_store_n(&state->magic, MODEMSHIM_MAGIC, __ATOMIC_RELEASE);
    munmap(state, sizeof *state);
    return 0;
}

struct modemshim_state* modemshim_map(const char* path) {
    const int fd = open_directly(path, O_RDWR, 0);
    if (fd < 0)
        return NULL;
    struct stat status;
    struct modemshim_state* state = MAP_FAILED;
    /* The size is checked before anything is read, as touching a mapped page beyond the file's end
       raises SIGBUS. */
    if (fstat(fd, &status) == 0 && status.st_size == (off_t)sizeof *state)
        state = mmap(NULL, sizeof *state, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close_directly(fd);
    if (state == MAP_FAILED ||
        __atomic_load_n(&state->magic, __ATOMIC_ACQUIRE) != MODEMSHIM_MAGIC ||
        state->size != sizeof *state) {
        if (state != MAP_FAILED)
            munmap(state, sizeof *state);
        /* Covers every failure after the open; a failed open keeps its own errno. */
        errno = EINVAL;
        return NULL;
    }
    return state;
}

static int64_t monotonic_ns(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    /* Widened before multiplying so that a 32-bit time_t cannot overflow: 2 s and 5 ns give
       2000000005. */
    return (int64_t)now.tv_sec * 1000000000 + now.tv_nsec;
}

/* The word is bumped before the wake. A waiter reads it before checking the counts, so a change
   that falls between its check and its sleep makes FUTEX_WAIT return at once instead of being
   lost. The futex calls leave out the private flag because waiter and waker may be different
   processes. */
static void wake_waiters(struct modemshim_state* state) {
    __atomic_add_fetch(&state->wakeups, 1, __ATOMIC_SEQ_CST);
    syscall(SYS_futex, &state->wakeups, FUTEX_WAKE, 0x7fffffff, NULL, NULL, 0);
}

uint32_t modemshim_change(struct modemshim_state* state, uint32_t mask, uint32_t lines, int cause) {
    static const uint32_t counted[4] = {TIOCM_CTS, TIOCM_DSR, TIOCM_RNG, TIOCM_CAR};
    pthread_mutex_lock(&state->lock);
    const uint32_t before = state->lines;
    const uint32_t after = (before & ~mask) | (lines & mask);
    state->lines = after;
    /* The order of `counted` fixes the meaning of each slot in counts; the shim's readers index
       them the same way. */
    for (int i = 0; i < 4; ++i)
        if ((before ^ after) & counted[i])
            ++state->counts[i];
    /* Logged even when no line moved. Once the log is full, logCount still grows but nothing more
       is stored. The time is taken under the lock, so it never runs backwards along the sequence. */
    if (state->logCount < MODEMSHIM_LOG_CAPACITY) {
        struct modemshim_event* event = &state->log[state->logCount];
        event->sequence = state->logCount + 1;
        event->monotonicNs = monotonic_ns();
        event->lines = after;
        event->changed = before ^ after;
        event->cause = cause;
        event->pid = getpid();
    }
    ++state->logCount;
    pthread_mutex_unlock(&state->lock);
    /* Only input lines can end a TIOCMIWAIT, so RTS and DTR wake nobody. Waking after the unlock
       spares the woken threads a wait for the lock. */
    if ((before ^ after) & (TIOCM_CTS | TIOCM_DSR | TIOCM_RNG | TIOCM_CAR))
        wake_waiters(state);
    return after;
}

uint32_t modemshim_lines(struct modemshim_state* state) {
    pthread_mutex_lock(&state->lock);
    const uint32_t lines = state->lines;
    pthread_mutex_unlock(&state->lock);
    return lines;
}

int modemshim_waiters(struct modemshim_state* state) {
    pthread_mutex_lock(&state->lock);
    const int waiters = state->waiters;
    pthread_mutex_unlock(&state->lock);
    return waiters;
}

void modemshim_fail(struct modemshim_state* state, int error) {
    pthread_mutex_lock(&state->lock);
    state->failErrno = error;
    pthread_mutex_unlock(&state->lock);
    /* Lets a sleeping wait notice the error now and not at its next timeout. */
    wake_waiters(state);
}

/* Read once as a wait begins, so a wait already under way goes on and needs no wake. */
void modemshim_refuse_waits(struct modemshim_state* state, int refuse) {
    pthread_mutex_lock(&state->lock);
    state->refuseWaits = refuse;
    pthread_mutex_unlock(&state->lock);
}

size_t modemshim_read_log(struct modemshim_state* state, size_t first,
                          struct modemshim_event* events, size_t capacity) {
    pthread_mutex_lock(&state->lock);
    /* With 5000 events counted, 4096 are kept; reading from 4094 with room for 10 copies 2, and a
       `first` at or past the end copies 0. */
    const size_t kept =
        state->logCount < MODEMSHIM_LOG_CAPACITY ? state->logCount : MODEMSHIM_LOG_CAPACITY;
    size_t copied = 0;
    for (size_t i = first; i < kept && copied < capacity; ++i)
        events[copied++] = state->log[i];
    pthread_mutex_unlock(&state->lock);
    return copied;
}
