/*
 * Starts a program as a child process and measures it from just before the spawn until its exit is
 * noticed, with its peak memory from the kernel's usage record. A caller builds the variables with
 * environment(), passes them to run(), and reduces the figures of several runs with median().
 * run() blocks until the child has been reaped and reports failure in the returned value, not by
 * an exception.
 */
#include "child_start.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace child_start {

std::int64_t monotonicNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

std::vector<std::string> environment(const std::vector<std::string>& replaced) {
    // The '=' is part of the match, so replacing HOME leaves HOMEPAGE alone. An entry without '='
    // only removes that variable.
    auto nameOf = [](const std::string& v) { return v.substr(0, v.find('=')) + '='; };
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        const bool drop = std::any_of(replaced.begin(), replaced.end(),
                                      [&](const std::string& r) { return v.rfind(nameOf(r), 0) == 0; });
        if (!drop) env.push_back(v);
    }
    for (const std::string& r : replaced)
        if (r.find('=') != std::string::npos) env.push_back(r);
    return env;
}

Exit run(const std::string& program, const std::vector<std::string>& arguments,
         const std::vector<std::string>& env, int timeoutMs) {
    // posix_spawn takes pointers to writable strings; these copies own them and must outlive the
    // call.
    std::vector<std::string> args = arguments, vars = env;
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);

    Exit out;
    out.spawnedNs = monotonicNs();
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) {
        perror("posix_spawn");
        return out;
    }
    int status = 0;
    rusage usage{};
    const std::int64_t deadline = out.spawnedNs + std::int64_t(timeoutMs) * 1'000'000;
    bool killed = false;
    // Polled, not blocked on: a child that hangs is ended at the deadline.
    while (wait4(pid, &status, WNOHANG, &usage) == 0) {
        // The loop goes on after the kill, so the child is still reaped; the flag keeps the signal
        // from being sent twice.
        if (!killed && monotonicNs() > deadline) {
            kill(pid, SIGKILL);
            killed = true;
        }
        usleep(500);
    }
    out.ms = double(monotonicNs() - out.spawnedNs) / 1e6;
    out.peakMiB = double(usage.ru_maxrss) / 1024.0;
    out.exited = !killed && WIFEXITED(status);
    out.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    // With an even count this is the upper of the middle two: 1, 2, 3, 4 gives 3.
    return values[values.size() / 2];
}

}  // namespace child_start
