#pragma once
// For test binaries of the views: one QApplication for the whole process, made
// before the first test runs, on the offscreen platform unless one was chosen.

#include <QApplication>
#include <gtest/gtest.h>

#include <memory>

namespace jh::testsupport {

class QtApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "jh-ui-tests";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QApplication> app_;
};

inline const bool qtApplicationRegistered =
    (::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment), true);

}  // namespace jh::testsupport
