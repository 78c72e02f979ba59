/*
 * Starts a program with posix_spawnp under an adjusted environment and redirected standard
 * streams, then collects its output, exit status and CPU time. The constructor prepares the
 * strings and descriptors and leaves the process id at -1 if the start fails. A caller that
 * captures output reads it before waiting, since a child blocked on a full pipe would never end.
 * Waiting gives up the process id, which tells the destructor that nothing is left to stop.
 */
#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

extern char** environ;

namespace {

// An entry without '=' counts as a name in full.
std::string nameOf(const std::string& entry) { return entry.substr(0, entry.find('=')); }

// This process's environment without the names unset or set anew, then the new entries.
std::vector<std::string> childEnvironment(const ChildOptions& options) {
    auto replaced = [&](const std::string& name) {
        return std::find(options.unset.begin(), options.unset.end(), name) != options.unset.end() ||
               std::any_of(options.environment.begin(), options.environment.end(),
                           [&](const std::string& entry) { return nameOf(entry) == name; });
    };
    std::vector<std::string> result;
    for (char** entry = environ; *entry; ++entry)
        if (!replaced(nameOf(*entry)))
            result.emplace_back(*entry);
    result.insert(result.end(), options.environment.begin(), options.environment.end());
    return result;
}

// The pointers lead into the given strings, which must stay alive and unchanged until the spawn.
// The null at the end marks the end of the list for the system.
std::vector<char*> pointersTo(std::vector<std::string>& strings) {
    std::vector<char*> result;
    for (std::string& s : strings)
        result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

double seconds(const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

} // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& command, ChildOptions options) {
    std::vector<std::string> argumentStrings = command;
    std::vector<std::string> environmentStrings = childEnvironment(options);
    const std::vector<char*> arguments = pointersTo(argumentStrings);
    const std::vector<char*> environment = pointersTo(environmentStrings);

    // Close-on-exec, so that no other child holds the pipe open; dup2 clears it on the copy.
    int pipeEnds[2] = {-1, -1};
    // If the pipe can't be made, both ends stay -1: the child writes to the caller's output and
    // readOutput returns an empty string.
    if (options.captureOutput && pipe2(pipeEnds, O_CLOEXEC) == 0)
        options.output = pipeEnds[1];
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const int redirections[][2] = {{options.input, STDIN_FILENO},
                                   {options.output, STDOUT_FILENO},
                                   {options.error, STDERR_FILENO}};
    for (const auto& [from, to] : redirections)
        if (from >= 0)
            posix_spawn_file_actions_adddup2(&actions, from, to);
    if (posix_spawnp(&pid_, arguments[0], &actions, nullptr, arguments.data(),
                     environment.data()) != 0)
        pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The child has its own copy by now. Were ours left open, readOutput would never see the end
    // of the output.
    if (pipeEnds[1] >= 0)
        close(pipeEnds[1]);
    output_ = pipeEnds[0];
}

ChildProcess::~ChildProcess() {
    if (output_ >= 0)
        close(output_);
    if (pid_ <= 0)
        return;
    // The call below blocks until the child is gone, so it leaves no zombie behind.
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
}

std::string ChildProcess::readOutput() {
    std::string printed;
    char buffer[4096];
    for (ssize_t n; output_ >= 0 && (n = read(output_, buffer, sizeof buffer)) > 0;)
        printed.append(buffer, static_cast<std::size_t>(n));
    return printed;
}

int ChildProcess::wait() {
    if (pid_ <= 0)
        return -1;
    int status = 0;
    rusage usage{};
    const pid_t ended = wait4(pid_, &status, 0, &usage);
    // Forgotten even on failure, so a second wait returns -1 and the destructor can't signal a
    // process that has since been given the same id.
    pid_ = -1;
    if (ended <= 0)
        return -1;
    cpuSeconds_ = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    return status;
}

bool exitedCleanly(int status) {
    // A child ended by a signal has no exit code and doesn't count as clean.
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
