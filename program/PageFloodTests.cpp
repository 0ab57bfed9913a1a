// The Tilt Run panel with a page process that floods it (the stand-in, as a changed
// page or process would): each flood costs the log a bounded number of lines and
// bytes, every line of them inert, the panel shows a text a sentence long, and the
// program's main thread goes on turning meanwhile.
#include "program/ChildGamePageMaker.h"

#include "app/AppModelTestFixture.h"
#include "app/ProfileIconResolver.h"
#include "support/LogLineBudget.h"
#include "support/Unicode.h"
#include "testsupport/ProcFiles.h"
#include "testsupport/TestTime.h"
#include "ui/features/GyroMiniGameView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace jh {
namespace {

const int kGuardMs = jh::test::guardMs(jh::test::processGuard);

TEST(PageFloodTest, EachFloodWritesABoundedLogShowsABoundedTextAndNeverHoldsTheProgram) {
    struct Case {
        const char* behaviour;
        const char* shown;  // the panel's text, or empty for the page's own refusal cut
    };
    const Case cases[] = {
        {"ready-flood", "Tilt Run stopped: its page ended again right after it started."},
        {"ended-flood", "Tilt Run stopped: its page ended again right after it reloaded."},
        {"dies-at-load", "Tilt Run stopped: its page ended again right after it reloaded."},
        {"refuses", ""},
        {"leaves-group", "Tilt Run stopped: its page ended again right after it started."},
        {"output-flood", "Tilt Run stopped: its page ended again right after it started."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        test::Coordinator desk;
        desk.build();
        desk.connect();
        ProfileIconResolver icons{desk.workspace};
        const ViewServices services{
            .clock = desk.clock,
            .profileIcons = icons,
            .logSink = desk.log,
            .settings = &desk.settings,
            .makeGamePage =
                [&](QWidget* parent) {
                    return childGamePageMaker(c.behaviour, PageFence::SecondWallOnly, JH_FAKE_GAME_PAGE, desk.log)(parent);
                },
            .mainQueue = &desk.queue};
        auto view = std::make_unique<ui::GyroMiniGameView>(desk.m(), services);
        // The longest the main thread went without a turn of its event loop.
        QElapsedTimer sinceTurn;
        qint64 longestHold = 0;
        QTimer turns;
        QObject::connect(&turns, &QTimer::timeout, [&] {
            longestHold = std::max(longestHold, sinceTurn.restart());
        });
        const auto began = std::chrono::steady_clock::now();
        sinceTurn.start();
        turns.start(10);
        view->resize(900, 600);
        view->show();
        auto* unavailable = view->findChild<QLabel*>(QStringLiteral("unavailable"));
        ASSERT_NE(unavailable, nullptr);
        EXPECT_TRUE(QTest::qWaitFor([&] { return unavailable->isVisible() && !view->hasPage(); }, kGuardMs));
        // Every process it started is gone, the one that left its group too.
        EXPECT_TRUE(QTest::qWaitFor([] { return testsupport::processesBelow(::getpid()).empty(); }, kGuardMs));
        turns.stop();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        std::size_t bytes = 0;
        for (const auto& e : desk.log->entries) bytes += e.message.size();
        std::printf("[ flood ] %s: %zu lines, %zu bytes, %.1f s, longest hold %lld ms\n", c.behaviour,
                    desk.log->entries.size(), bytes, seconds, static_cast<long long>(longestHold));
        if (std::getenv("JH_FLOOD_LOG"))
            for (const auto& e : desk.log->entries) std::printf("  %s\n", e.message.substr(0, 160).c_str());

        const std::string shown = unavailable->text().toStdString();
        if (*c.shown) {
            EXPECT_TRUE(shown.starts_with(c.shown)) << shown;
        } else {
            EXPECT_TRUE(shown.starts_with("Tilt Run cannot run here")) << shown;
        }
        EXPECT_LE(graphemeCount(shown), 300u);
        EXPECT_EQ(shown.find_first_of("\n\r\x1b"), std::string::npos) << shown;

        // The budgets (the bridge's, the output's of each of at most two processes, the
        // dropped messages') at their burst and their rate, and the few lines of an end.
        const std::size_t mostLines =
            4 * LogLineBudget::kBurst + static_cast<std::size_t>(3 * LogLineBudget::kPerSecond * std::ceil(seconds)) + 10;
        // Each line one line, with nothing a terminal acts on.
        const auto broken = std::count_if(desk.log->entries.begin(), desk.log->entries.end(), [](const auto& e) {
            return e.message.find_first_of("\n\r\x1b") != std::string::npos;
        });
        EXPECT_EQ(broken, 0);
        EXPECT_LE(desk.log->entries.size(), mostLines);
        EXPECT_LE(bytes, mostLines * 4 * kLogLineGraphemes);
        // A hang guard, never a speed check: the program turned while the flood came. A
        // main thread waiting on a process that outlives its group's kill sleeps as long
        // as that process does, far past this.
        EXPECT_LT(longestHold, kGuardMs);
        view.reset();
    }
}

}  // namespace
}  // namespace jh

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
