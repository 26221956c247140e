// The main of a benchmark that drives the program against a local server in
// this process, on the kit's manual clock; `server` points at it meanwhile.
#pragma once

#include <QtWidgets/QApplication>

#include <benchmark/benchmark.h>

#include "local_server.h"
#include "theme/app_motion.h"

inline int runOnLocalServer(int argc, char** argv, LocalServer*& server) {
  QApplication app(argc, argv);
  AppTicker::instance().useManualClock(true);
  LocalServer local;
  if (!local.start()) return 1;
  server = &local;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  server = nullptr;
  return 0;
}
