/*
 * Runs the tests under one QApplication, which must exist before any widget and outlive them all.
 */
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include "theme/app_motion.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  AppTicker::instance().useManualClock(true);  // tests step time themselves
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
