// The Tilt Run page's maker in this process, with the real panel: no WebEngine
// library mapped and no WebEngine process until the panel is first shown, both
// after; a page left minimised going with its renderer and made again; the module
// missing or refused said in the page's place; where the module is looked for.
#include "program/GamePageModule.h"

#include "app/AppModelTestFixture.h"
#include "app/ProfileIconResolver.h"
#include "testsupport/ProcFiles.h"
#include "testsupport/TestTime.h"
#include "ui/common/QtApplicationTestFixture.h"
#include "ui/features/GyroMiniGameView.h"

#include <QHideEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace jh {
namespace {

namespace fs = std::filesystem;

// A cold WebEngine on a busy machine: a hang guard only.
const int kPageMilliseconds = jh::test::guardMs(jh::test::processGuard);

// Searches this process's own memory map for the library name, so loading by any route shows up. A
// map that cannot be read counts as not mapped.
bool webEngineMapped() {
    const auto maps = testsupport::readProcFile("/proc/self/maps");
    return maps && maps->find("libQt6WebEngine") != std::string::npos;
}

// The running WebEngine processes (by name) and each one's parent.
std::map<pid_t, pid_t> webEngineProcesses() {
    std::map<pid_t, pid_t> processes;
    // Ended processes still in the table are left out. The prefix is 11 characters, so it matches
    // even a name cut to the kernel's 15.
    for (const auto& process : testsupport::processTable())
        if (!process.ended() && process.name.starts_with("QtWebEngine")) processes[process.pid] = process.parent;
    return processes;
}

// This process's children that are WebEngine's own processes.
int webEngineChildren() {
    int count = 0;
    // Adds 1 for each direct child. A renderer forked by a zygote has the zygote as its parent and
    // is not counted.
    for (const auto& [pid, parent] : webEngineProcesses()) count += parent == ::getpid();
    return count;
}

// WebEngine's renderers of this process: those its zygotes (our WebEngine children) forked.
std::vector<pid_t> webEngineRenderers() {
    // One snapshot serves both lookups, so a process and its parent are judged from the same
    // table.
    const auto processes = webEngineProcesses();
    std::vector<pid_t> renderers;
    // Goes two steps up: the parent must itself be a WebEngine process, and its parent this one.
    // With this process 100, zygote 110 (parent 100) and renderer 120 (parent 110), 120 is kept;
    // 110 is not, as 100 is no key in the map.
    for (const auto& [pid, parent] : processes)
        if (const auto zygote = processes.find(parent); zygote != processes.end() && zygote->second == ::getpid())
            renderers.push_back(pid);
    return renderers;
}

// Watches processes that are not our children for their end, through pidfds.
class ProcessEnds {
public:
    // A pid that cannot be opened, such as one already gone, is dropped without a word, so callers
    // compare watched() with the number they passed. An open pidfd stays with its process even if
    // the number is used again.
    explicit ProcessEnds(const std::vector<pid_t>& pids) {
        for (const pid_t pid : pids)
            if (const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); fd >= 0) fds_.push_back(fd);
    }
    ~ProcessEnds() {
        for (const int fd : fds_) ::close(fd);
    }
    // The descriptors are owned here; a copy would close them a second time.
    ProcessEnds(const ProcessEnds&) = delete;
    ProcessEnds& operator=(const ProcessEnds&) = delete;

    std::size_t watched() const { return fds_.size(); }
    // Whether every one has ended (a pidfd reads as ready once its process has).
    bool allEnded() const {
        // The zero timeout makes this a look, not a wait. A process still running gives 0 and an
        // error -1, and both count as not ended. With nothing watched the answer is true, which is
        // why the test first checks that there are renderers.
        for (const int fd : fds_) {
            pollfd entry{fd, POLLIN, 0};
            if (::poll(&entry, 1, 0) != 1) return false;
        }
        return true;
    }

private:
    std::vector<int> fds_;
};

// The panel's window minimised, with the hide the window system sends it.
void minimise(QWidget& view) {
    view.showMinimized();
    QHideEvent hidden;
    // Delivered directly, not queued: the view has handled the hide when this returns, so a test
    // can advance the queue's time at once.
    QCoreApplication::sendEvent(&view, &hidden);
}

TEST(WebEngineRefusal, RefusesOnlyRootWithoutTheSandboxSwitch) {
    struct Case {
        bool root;
        const char* variable;
        bool refused;
    };
    // Root is refused with the variable unset or "0" and let through only with exactly "1";
    // another user is never refused. Passing both values in lets one run cover these cases whoever
    // runs it.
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
    // The configured folder is added only if not already listed, so three entries need it to
    // differ from the two derived from the program's path.
    ASSERT_GE(files.size(), 3u);
    EXPECT_EQ(files[0], "/opt/jh/bin/libjoyharbor-webengine.so");
    EXPECT_EQ(files[1], fs::path("/opt/jh") / JH_INSTALL_LIB_DIR / "joyharbor/libjoyharbor-webengine.so");
    EXPECT_EQ(files.back(), fs::path(JH_INSTALL_FULL_LIB_DIR) / "joyharbor/libjoyharbor-webengine.so");
}

struct GamePageMakerTest : ::testing::Test {
    test::Coordinator desk;
    // Built from the desk's workspace, so it must stay declared after desk.
    ProfileIconResolver icons{desk.workspace};

    void SetUp() override {
        desk.build();
        desk.connect();
    }
    // Each call makes a new maker with an empty module cache. Nothing is loaded here: that waits
    // until the view calls the maker for a page.
    std::unique_ptr<ui::GyroMiniGameView> panel(std::vector<fs::path> moduleFiles) {
        const ViewServices services{.clock = desk.clock,
                                    .profileIcons = icons,
                                    .logSink = desk.log,
                                    .settings = &desk.settings,
                                    .makeGamePage = webEngineGamePageMaker(JH_GAME_PAGE_ROOT, std::move(moduleFiles)),
                                    .mainQueue = &desk.queue};
        return std::make_unique<ui::GyroMiniGameView>(desk.m(), services);
    }
    // Finds a button by its visible text, null if there is none; the callers use the result
    // directly, so their titles must match the view's.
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
    // The page shows only the fixed sentence; the path tried reaches the log through the loader's
    // failure text.
    EXPECT_TRUE(desk.log->contains("/nonexistent/libjoyharbor-webengine.so"));
    EXPECT_FALSE(button(*view, "Start run")->isEnabled());
    EXPECT_FALSE(button(*view, "New course")->isEnabled());
    EXPECT_FALSE(webEngineMapped());
}

TEST_F(GamePageMakerTest, LoadsWebEngineOnlyWhenThePanelIsFirstShown) {
    // The maker would refuse under this same condition, leaving no page to test.
    if (::geteuid() == 0 && qgetenv("QTWEBENGINE_DISABLE_SANDBOX") != "1")
        GTEST_SKIP() << "as root, WebEngine needs QTWEBENGINE_DISABLE_SANDBOX=1";
    auto view = panel({JH_WEBENGINE_MODULE});
    view->resize(640, 480);
    // Building the panel must load nothing. This needs a process where no earlier test loaded the
    // module, since the library stays mapped once loaded.
    EXPECT_FALSE(webEngineMapped());
    EXPECT_EQ(webEngineChildren(), 0);

    view->show();
    ASSERT_TRUE(view->hasPage());
    // The page object exists as soon as show() returns, but its script starts in other processes,
    // so readiness is awaited through the log.
    ASSERT_TRUE(QTest::qWaitFor([&] { return desk.log->contains("Tilt Run JavaScript bridge ready"); },
                                kPageMilliseconds));
    EXPECT_TRUE(webEngineMapped());
    EXPECT_GT(webEngineChildren(), 0);
    view.reset();
}

TEST_F(GamePageMakerTest, MinimisedForAWhileThePageGoesWithItsRendererAndComesBackOnTheNextShow) {
    if (::geteuid() == 0 && qgetenv("QTWEBENGINE_DISABLE_SANDBOX") != "1")
        GTEST_SKIP() << "as root, WebEngine needs QTWEBENGINE_DISABLE_SANDBOX=1";
    // Counts the ready lines, so that 2 tells a page made again from the first one still running.
    const auto readyPages = [&] {
        int count = 0;
        for (const auto& entry : desk.log->entries) count += entry.message.find("Tilt Run JavaScript bridge ready") != std::string::npos;
        return count;
    };
    auto view = panel({JH_WEBENGINE_MODULE});
    view->resize(640, 480);
    view->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return readyPages() == 1; }, kPageMilliseconds));
    const std::vector<pid_t> renderers = webEngineRenderers();
    ASSERT_FALSE(renderers.empty());
    // Opened while the page still lives; after the minimise the renderers may be gone and their
    // pids no longer open.
    const ProcessEnds ends(renderers);
    ASSERT_EQ(ends.watched(), renderers.size());
    // Turns null when the widget is deleted, which tells a destroyed web view from a hidden one.
    // It is found by class name, so no WebEngine header is needed.
    QPointer<QWidget> webView;
    for (QWidget* child : view->findChildren<QWidget*>())
        if (child->inherits("QWebEngineView")) webView = child;
    ASSERT_TRUE(webView);

    minimise(*view);
    // The limit is tested on both sides in the queue's own time: one second short of it the page
    // remains, and the last second removes it.
    desk.queue.advance(ui::GyroMiniGameView::unshownPageSeconds - 1);
    EXPECT_TRUE(view->hasPage());
    desk.queue.advance(1);
    EXPECT_FALSE(view->hasPage());
    EXPECT_FALSE(webView);
    // Renderers end in real time, outside the desk's queue, so this waits on the event loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ends.allEnded(); }, kPageMilliseconds));
    EXPECT_GT(webEngineChildren(), 0);  // WebEngine itself stays, for the next page and a clean exit

    view->showNormal();
    // Showing the panel again makes the page within the call; the second ready line and a live
    // renderer then prove that it works.
    ASSERT_TRUE(view->hasPage());
    EXPECT_TRUE(QTest::qWaitFor([&] { return readyPages() == 2; }, kPageMilliseconds));
    EXPECT_FALSE(webEngineRenderers().empty());
    view.reset();
}

}  // namespace
}  // namespace jh
