// The Tilt Run page's maker in this process, with the real panel: no WebEngine
// library mapped and no WebEngine process until the panel is first shown, both
// after; the module missing or refused said in the page's place; where the module
// is looked for.
#include "program/GamePageModule.h"

#include "app/AppModelTestFixture.h"
#include "app/ProfileIconResolver.h"
#include "testsupport/TestTime.h"
#include "ui/common/QtApplicationTestFixture.h"
#include "ui/features/GyroMiniGameView.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace jh {
namespace {

namespace fs = std::filesystem;

// A cold WebEngine on a busy machine: a hang guard only.
const int kPageMilliseconds = jh::test::guardMs(jh::test::processGuard);

bool webEngineMapped() {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find("libQt6WebEngine") != std::string::npos) return true;
    return false;
}

// This process's children that are WebEngine's own processes.
int webEngineChildren() {
    int count = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;  // not a process
        std::ifstream stat(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        const auto close = text.rfind(')');
        const auto open = text.find('(');
        if (close == std::string::npos || open == std::string::npos) continue;
        int parent = 0;
        char state = 0;
        if (std::sscanf(text.c_str() + close + 1, " %c %d", &state, &parent) != 2 || parent != ::getpid()) continue;
        count += text.substr(open + 1, close - open - 1).rfind("QtWebEngine", 0) == 0;
    }
    return count;
}

TEST(WebEngineRefusal, RefusesOnlyRootWithoutTheSandboxSwitch) {
    struct Case {
        bool root;
        const char* variable;
        bool refused;
    };
    for (const Case& c : {Case{false, nullptr, false}, {false, "0", false}, {true, nullptr, true}, {true, "0", true},
                          {true, "", true}, {true, "1", false}}) {
        const auto refusal = webEngineRefusal(c.root, c.variable);
        EXPECT_EQ(refusal.has_value(), c.refused) << c.root << " " << (c.variable ? c.variable : "unset");
        if (refusal) {
            EXPECT_EQ(refusal->shown, "Tilt Run is unavailable when JoyHarbor runs as root.");
            EXPECT_THAT(refusal->reason, ::testing::HasSubstr("QTWEBENGINE_DISABLE_SANDBOX=1"));
        }
    }
}

TEST(WebEngineModuleFiles, BesideTheProgramThenInTheInstallsLibraryFolder) {
    const auto files = webEngineModuleFiles("/opt/jh/bin/joyharbor");
    ASSERT_GE(files.size(), 3u);
    EXPECT_EQ(files[0], "/opt/jh/bin/libjoyharbor-webengine.so");
    EXPECT_EQ(files[1], fs::path("/opt/jh") / JH_INSTALL_LIB_DIR / "joyharbor/libjoyharbor-webengine.so");
    EXPECT_EQ(files.back(), fs::path(JH_INSTALL_FULL_LIB_DIR) / "joyharbor/libjoyharbor-webengine.so");
}

struct GamePageMakerTest : ::testing::Test {
    test::Coordinator desk;
    ProfileIconResolver icons{desk.workspace};

    void SetUp() override {
        desk.build();
        desk.connect();
    }
    std::unique_ptr<ui::GyroMiniGameView> panel(std::vector<fs::path> moduleFiles) {
        const ViewServices services{.clock = desk.clock,
                                    .profileIcons = icons,
                                    .logSink = desk.log,
                                    .settings = &desk.settings,
                                    .makeGamePage = webEngineGamePageMaker(JH_GAME_PAGE_ROOT, std::move(moduleFiles))};
        return std::make_unique<ui::GyroMiniGameView>(desk.m(), services);
    }
    QPushButton* button(QWidget& view, const char* title) const {
        for (auto* b : view.findChildren<QPushButton*>())
            if (b->text() == QString::fromUtf8(title)) return b;
        return nullptr;
    }
};

TEST_F(GamePageMakerTest, WithoutTheModuleThePageSaysTiltRunIsUnavailable) {
    auto view = panel({"/nonexistent/libjoyharbor-webengine.so"});
    view->show();
    EXPECT_FALSE(view->hasPage());
    const auto* unavailable = view->findChild<QLabel*>("unavailable");
    ASSERT_NE(unavailable, nullptr);
    EXPECT_TRUE(unavailable->isVisibleTo(view.get()));
    EXPECT_EQ(unavailable->text(), "Tilt Run is unavailable: its WebEngine module could not be loaded.");
    EXPECT_TRUE(desk.log->contains("/nonexistent/libjoyharbor-webengine.so"));
    EXPECT_FALSE(button(*view, "Start run")->isEnabled());
    EXPECT_FALSE(button(*view, "New course")->isEnabled());
    EXPECT_FALSE(webEngineMapped());
}

TEST_F(GamePageMakerTest, LoadsWebEngineOnlyWhenThePanelIsFirstShown) {
    if (::geteuid() == 0 && qgetenv("QTWEBENGINE_DISABLE_SANDBOX") != "1")
        GTEST_SKIP() << "as root, WebEngine needs QTWEBENGINE_DISABLE_SANDBOX=1";
    auto view = panel({JH_WEBENGINE_MODULE});
    view->resize(640, 480);
    EXPECT_FALSE(webEngineMapped());
    EXPECT_EQ(webEngineChildren(), 0);

    view->show();
    ASSERT_TRUE(view->hasPage());
    ASSERT_TRUE(QTest::qWaitFor([&] { return desk.log->contains("Tilt Run JavaScript bridge ready"); },
                                kPageMilliseconds));
    EXPECT_TRUE(webEngineMapped());
    EXPECT_GT(webEngineChildren(), 0);
    view.reset();
}

}  // namespace
}  // namespace jh
