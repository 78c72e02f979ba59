// Ptys have no modem lines: their ioctls fail ("Inappropriate ioctl for device"), and Hamlib then
// refuses to open a serial radio whose RTS and DTR it is told to hold low. Linked into a test
// program, this ioctl stands in for the lines of every terminal that refuses them: it keeps
// their state per descriptor and passes everything else to the system's ioctl.
#include <dlfcn.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstdarg>
#include <map>
#include <mutex>

namespace {

using SystemIoctl = int (*)(int, unsigned long, ...);

SystemIoctl systemIoctl() {
    static const auto next = reinterpret_cast<SystemIoctl>(dlsym(RTLD_NEXT, "ioctl"));
    return next;
}

std::mutex linesMutex;
std::map<int, int>& lines() {
    static std::map<int, int> byDescriptor;
    return byDescriptor;
}

bool isModemLineRequest(unsigned long request) {
    return request == TIOCMGET || request == TIOCMSET || request == TIOCMBIS || request == TIOCMBIC;
}

int standInLines(int fd, unsigned long request, int* bits) {
    const std::lock_guard lock(linesMutex);
    int& state = lines()[fd];
    switch (request) {
    case TIOCMGET:
        *bits = state;
        break;
    case TIOCMSET:
        state = *bits;
        break;
    case TIOCMBIS:
        state |= *bits;
        break;
    default:
        state &= ~*bits;
        break;
    }
    return 0;
}

} // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept {
    va_list arguments;
    va_start(arguments, request);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    const int result = systemIoctl()(fd, request, argument);
    if (result == 0 || errno != ENOTTY || !isModemLineRequest(request))
        return result;
    return standInLines(fd, request, static_cast<int*>(argument));
}
