/*
 * Runs the registered GoogleTest cases while one WatchedApplication, built first, stays alive.
 */
#include <QApplication>
#include <gtest/gtest.h>
#include "support/handler_lifetimes.h"

int main(int argc, char** argv) {
    WatchedApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
