// Frame timing helpers the benchmarks share.
#pragma once

#include <time.h>

#include <algorithm>
#include <cstddef>
#include <vector>

// CPU time of the calling thread, in milliseconds.
inline double threadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// The p-quantile (0..1) of the samples, nearest rank below; 0 when empty.
inline double pct(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::size_t(p * double(v.size() - 1))];
}
