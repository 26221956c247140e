// Starting a benchmark's child process and reading what it cost: the parent's
// environment with some variables replaced, the spawn, the wait (killed after
// a deadline), the child's peak resident size, and medians of the results.
// Shared by the benchmarks that start fresh processes; not a folder of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace child_start {

// CLOCK_MONOTONIC in nanoseconds: one clock for the parent and its children.
std::int64_t monotonicNs();

// The parent's environment without the variables named in `replaced`
// ("NAME=value" or "NAME"), then every "NAME=value" of `replaced`.
std::vector<std::string> environment(const std::vector<std::string>& replaced);

struct Exit {
    bool exited = false;    // ended by itself (not killed at the deadline)
    int code = -1;          // its exit code when it did
    std::int64_t spawnedNs = 0;  // monotonicNs() just before the spawn
    double ms = 0;          // spawn to exit
    double peakMiB = 0;     // the child's maximum resident size
};

// Spawns program with arguments (argv[0] is program) and environment, and
// waits for it; a child still running after timeoutMs is killed.
Exit run(const std::string& program, const std::vector<std::string>& arguments,
         const std::vector<std::string>& env, int timeoutMs);

double median(std::vector<double> values);

}  // namespace child_start
