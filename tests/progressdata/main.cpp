#include <QCoreApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

int main(int argc, char** argv) {
    // The journal built on the device follows the computer's clock; a zone far
    // from Tashkent (UTC+5) shows that it is not the Tashkent day.
    setenv("TZ", "America/New_York", 1);
    tzset();
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
