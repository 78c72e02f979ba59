#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct ChildOptions {
    // "NAME=value" entries on top of this process's environment; each replaces one of the same
    // name.
    std::vector<std::string> environment;
    // Keep the child's standard output for readOutput(); otherwise it goes to `output`.
    bool captureOutput = false;
    // Names left out of the child's environment.
    std::vector<std::string> unset;
    // The child's standard input, output and error; -1 shares ours. The caller keeps and closes
    // its own descriptors.
    int input = -1;
    int output = -1;
    int error = -1;
};

// A program that tests and benchmarks run beside themselves, found on the PATH. It is stopped
// (SIGTERM) and reaped when the object goes, unless it has been waited for.
class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& command, ChildOptions options = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Whether the program started.
    bool started() const { return pid_ > 0; }
    // Its process id; -1 when it did not start or has been waited for.
    pid_t pid() const { return pid_; }

    // Everything the child writes until it closes its standard output (captured only).
    std::string readOutput();
    // Waits for the child to end; its wait status as waitpid gives it, or -1.
    int wait();
    // The CPU time (user and system) the child used, once waited for.
    double cpuSeconds() const { return cpuSeconds_; }

private:
    pid_t pid_ = -1;
    int output_ = -1;
    double cpuSeconds_ = 0;
};

// Whether a wait status says the program ran and exited with 0.
bool exitedCleanly(int status);
