// The fence tests' main(): the private network comes first, while the process has one
// thread, then the one QApplication.
#include "program/fence/PrivateNetwork.h"

#include <QApplication>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string_view>

int main(int argc, char** argv) {
    bool listing = false;
    for (int i = 1; i < argc; ++i) listing = listing || std::string_view(argv[i]).starts_with("--gtest_list_tests");
    // Listing the tests runs none: it needs no network of its own.
    jh::test::privateNetworkError() = listing ? std::string() : jh::test::enterPrivateNetwork();
    ::testing::InitGoogleMock(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
