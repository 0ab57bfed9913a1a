// The Tilt Run page's maker with the real panel, the page in its own process.
#include "program/ChildGamePageMaker.h"

#include "app/AppModelTestFixture.h"
#include "app/ProfileIconResolver.h"
#include "testsupport/ProcFiles.h"
#include "testsupport/TestTime.h"
#include "ui/common/QtApplicationTestFixture.h"
#include "ui/features/GyroMiniGameView.h"

#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

namespace jh {
namespace {

const int kPageMilliseconds = jh::test::guardMs(jh::test::processGuard);

bool webEngineMapped() {
    const auto maps = testsupport::readProcFile("/proc/self/maps");
    return maps && maps->find("libQt6WebEngine") != std::string::npos;
}

struct ChildGamePageMakerTest : ::testing::Test {
    test::Coordinator desk;
    ProfileIconResolver icons{desk.workspace};

    void SetUp() override {
        desk.build();
        desk.connect();
    }
    std::unique_ptr<ui::GyroMiniGameView> panel(PageFence fence = PageFence::OwnNetworkNamespace) {
        const ViewServices services{.clock = desk.clock,
                                    .profileIcons = icons,
                                    .logSink = desk.log,
                                    .settings = &desk.settings,
                                    .makeGamePage = childGamePageMaker(JH_GAME_PAGE_ROOT, fence, JH_TILTRUN, desk.log),
                                    .mainQueue = &desk.queue};
        return std::make_unique<ui::GyroMiniGameView>(desk.m(), services);
    }
};

TEST_F(ChildGamePageMakerTest, ThePageRunsInItsOwnProcessAndThisOneMapsNoWebEngine) {
    auto view = panel();
    view->resize(640, 480);
    view->show();
    ASSERT_TRUE(view->hasPage());
    ASSERT_TRUE(QTest::qWaitFor([&] { return desk.log->contains("Tilt Run JavaScript bridge ready"); },
                                kPageMilliseconds));
    EXPECT_FALSE(webEngineMapped());
    view.reset();
}

}  // namespace
}  // namespace jh
