#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct ChildOptions {
    // Extra "NAME=value" entries on top of this process's environment.
    std::vector<std::string> environment;
    // Keep the child's standard output for readOutput(); otherwise it is shared with ours.
    bool captureOutput = false;
};

// A program that tests and benchmarks run beside themselves, found on the PATH. It is stopped
// (SIGTERM) and reaped when the object goes, unless it has been waited for.
class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& command, ChildOptions options = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Whether the program started; -1 when it did not.
    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // Everything the child writes until it closes its standard output (captured only).
    std::string readOutput();
    // Waits for the child to end; its wait status as waitpid gives it, or -1.
    int wait();

private:
    pid_t pid_ = -1;
    int output_ = -1;
};
