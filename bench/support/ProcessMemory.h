#pragma once

#include <algorithm>
#include <fstream>
#include <string>
#include <string_view>

// A memory figure of this process as /proc/self/status gives it ("VmRSS", "VmHWM"), in KiB;
// -1 where the system does not give it.
inline long processStatusKiB(std::string_view field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.size() > field.size() && line.compare(0, field.size(), field) == 0 &&
            line[field.size()] == ':')
            return std::stol(line.substr(field.size() + 1));
    return -1;
}

// Resident memory now, and its peak so far, in MB (0 where the system does not give them).
inline double residentMb() { return std::max(0L, processStatusKiB("VmRSS")) / 1024.0; }
inline double peakResidentMb() { return std::max(0L, processStatusKiB("VmHWM")) / 1024.0; }
