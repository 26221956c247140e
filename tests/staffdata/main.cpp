/*
 * Shares one LocalServer across the whole run: the global environment starts it before the first
 * test and deletes it after the last, so theServer() may be dereferenced only between those two
 * points.
 */
#include "staff_fixture.h"

#include <QCoreApplication>

namespace {
LocalServer* gServer = nullptr;

class ServerEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        gServer = new LocalServer;
        ASSERT_TRUE(gServer->start()) << "zarvek-server did not start";
    }
    void TearDown() override {
        delete gServer;
        gServer = nullptr;
    }
};
}  // namespace

LocalServer& theServer() { return *gServer; }

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new ServerEnvironment);
    return RUN_ALL_TESTS();
}
