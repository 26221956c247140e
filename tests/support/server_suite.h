// A test suite whose tests share one local server: started before the first
// test of the suite, stopped after its last.
#pragma once

#include "local_server.h"

#include <gtest/gtest.h>
#include <memory>

class ServerSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        slot() = std::make_unique<LocalServer>();
        ASSERT_TRUE(slot()->start()) << "zarvek-server did not start";
    }
    static void TearDownTestSuite() { slot().reset(); }
    static LocalServer& server() { return *slot(); }

private:
    static std::unique_ptr<LocalServer>& slot() {
        static std::unique_ptr<LocalServer> s;
        return s;
    }
};
