/*
 * Runs the GoogleTest suite inside one application object, after switching the shared ticker to a
 * manual clock.
 */
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include "theme/app_motion.h"
#include "support/handler_lifetimes.h"

int main(int argc, char** argv) {
  WatchedApplication app(argc, argv);
  AppTicker::instance().useManualClock(true);  // tests step time themselves
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
