// The program's side of the page's process, against a stand-in that misbehaves: what
// it sends wrong is dropped with a bounded log and reading goes on; a process that
// goes, closes its socket or leaves an awaited script unanswered is the port's
// processEnded, and everything below it goes with it; navigations are asked of the
// listener; its wheel turns and clicks count only as a wheel and a pointer make them.
#include "platform/qt/ChildGamePage.h"

#include "platform/GamePageWire.h"
#include "platform/sim/MemoryLogSink.h"
#include "support/LogLineBudget.h"
#include "testsupport/ProcFiles.h"
#include "testsupport/TestTime.h"

#include <QCursor>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace jh::qt {
namespace {

namespace fs = std::filesystem;

const int kGuardMs = jh::test::guardMs(jh::test::processGuard);

struct ChildGamePageTest : ::testing::Test {
    std::shared_ptr<MemoryLogSink> log = std::make_shared<MemoryLogSink>();
    QWidget host;
    std::unique_ptr<ChildGamePage> page;
    std::vector<std::pair<std::string, Json>> messages;
    int ended = 0;
    std::vector<std::string> asked;

    void open(const std::string& behaviour, double answerSeconds = 8) {
        page = std::make_unique<ChildGamePage>(ChildGamePageSetup{.root = behaviour,
                                                                  .fence = PageFence::SecondWallOnly,
                                                                  .executable = JH_FAKE_GAME_PAGE,
                                                                  .log = log,
                                                                  .answerSeconds = answerSeconds},
                                               &host);
        page->setEvents({.message = [this](std::string_view handler,
                                           const Json& body) { messages.emplace_back(std::string(handler), body); },
                         .processEnded = [this] { ++ended; },
                         .allowNavigation = [this](std::string_view url) {
                             asked.emplace_back(url);
                             return url.starts_with("joyharbor-game:");
                         }});
    }
    std::size_t notices() const {
        std::size_t n = 0;
        for (const auto& e : log->entries) n += e.level == LogLevel::notice && e.message.starts_with("Tilt Run page's message");
        return n;
    }
    bool gone(pid_t pid) const {
        const auto stat = testsupport::processStat(pid);
        return !stat || stat->ended();
    }
};

TEST_F(ChildGamePageTest, WhatTheProcessSendsWrongIsDroppedWithABoundedLogAndReadingGoesOn) {
    struct Case {
        const char* behaviour;
        std::size_t leastDropped;
        std::string firstWhy;
    };
    const Case cases[] = {
        {"malformed", 9, "not JSON"},
        {"oversized", 1, "a frame of 1048576 bytes, over the 262144 bytes allowed"},
        {"unexpected", 2, "an answer to no script it was asked"},
        {"flood", 5000, "an unknown op"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        log->entries.clear();
        messages.clear();
        const auto began = std::chrono::steady_clock::now();
        open(c.behaviour);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.empty(); }, kGuardMs));
        EXPECT_EQ(messages.front().second, Json({{"type", "after"}}));
        EXPECT_EQ(ended, 0);
        EXPECT_GT(page->pid(), 0);
        // At most the budget's burst of lines and its rate over the time the process
        // took (a slow machine reads the flood for longer), then one that counts the rest.
        QTest::qWait(1200);
        const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        EXPECT_LE(notices(), static_cast<std::size_t>(LogLineBudget::kBurst + LogLineBudget::kPerSecond * std::ceil(seconds)));
        ASSERT_FALSE(log->entries.empty());
        EXPECT_NE(log->entries.front().message.find(c.firstWhy), std::string::npos) << log->entries.front().message;
        std::size_t counted = notices();
        for (const auto& e : log->entries)
            if (e.message.starts_with("…dropped ")) counted += std::stoul(e.message.substr(std::string("…dropped ").size()));
        EXPECT_GE(counted, c.leastDropped);
        for (const auto& e : log->entries) EXPECT_NE(e.level, LogLevel::error) << e.message;
        page.reset();
    }
}

TEST_F(ChildGamePageTest, AProcessThatGoesClosesItsSocketOrLeavesAScriptUnansweredIsProcessEnded) {
    struct Case {
        const char* behaviour;
        const char* why;
    };
    for (const Case& c : {Case{"exits", "its"}, {"closes", "its socket closed"},
                          {"silent", "it left a script unanswered"}, {"grandchild", "it left a script unanswered"}}) {
        SCOPED_TRACE(c.behaviour);
        ended = 0;
        messages.clear();
        log->entries.clear();
        open(c.behaviour, 0.5);
        const pid_t pid = page->pid();
        ASSERT_GT(pid, 0);
        pid_t below = 0;
        if (std::string_view(c.behaviour) == "grandchild") {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.empty(); }, kGuardMs));
            below = messages.front().second.get<pid_t>();
            ASSERT_FALSE(gone(below));
        }
        std::optional<Status> answer;
        page->evaluate("x()", [&](Status status) { answer = std::move(status); });
        ASSERT_TRUE(QTest::qWaitFor([&] { return ended > 0; }, kGuardMs));
        EXPECT_EQ(ended, 1);
        EXPECT_EQ(page->pid(), 0);
        ASSERT_TRUE(answer.has_value());
        EXPECT_FALSE(answer->ok);
        EXPECT_EQ(answer->error, "the page's content process ended before it answered");
        EXPECT_TRUE(log->contains(std::string("Tilt Run page's process ended: ") + c.why)) << (log->entries.empty() ? "" : log->entries.front().message);
        EXPECT_TRUE(QTest::qWaitFor([&] { return gone(pid); }, kGuardMs));
        if (below) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return gone(below); }, kGuardMs));
        }
        // Reloaded, a new process starts.
        page->reload();
        EXPECT_GT(page->pid(), 0);
        EXPECT_NE(page->pid(), pid);
        page.reset();
    }
}

// Sent more than it reads, a process is ended once, and the one the listener starts
// in its place is left alone; a query too long to send gets nothing, at once.
TEST_F(ChildGamePageTest, AProcessThatReadsNothingEndsOnceAndTheOneThatReplacesItIsLeftAlone) {
    open("deaf");
    page->setEvents({.message = {}, .processEnded = [this] {
                         ++ended;
                         page->reload();
                     }, .allowNavigation = {}});
    const pid_t deaf = page->pid();
    ASSERT_GT(deaf, 0);
    const std::string script(200 * 1024, ' ');
    for (int i = 0; i < 40; ++i) page->evaluate(script);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended > 0; }, kGuardMs));
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(ended, 1);
    EXPECT_GT(page->pid(), 0);
    EXPECT_NE(page->pid(), deaf);
    EXPECT_TRUE(log->contains("Tilt Run page's process ended: it reads nothing of what it is sent"));

    std::optional<Json> value;
    page->query(std::string(wire::kMaxFrameBytes, 'x'), [&](Json got) { value = std::move(got); });
    ASSERT_TRUE(value.has_value());
    EXPECT_TRUE(value->is_null());
}

TEST_F(ChildGamePageTest, NavigationsAreAskedOfTheListenerAndAnswered) {
    open("navigates");
    ASSERT_TRUE(QTest::qWaitFor([&] { return messages.size() == 2; }, kGuardMs));
    EXPECT_EQ(asked, (std::vector<std::string>{"https://example.com/", "joyharbor-game://tiltrun/index.html"}));
    EXPECT_EQ(messages[0].second, Json({{"id", 1}, {"allow", false}}));
    EXPECT_EQ(messages[1].second, Json({{"id", 2}, {"allow", true}}));
    // Detached, it allows nothing.
    page->detach();
    EXPECT_EQ(ended, 0);
}

TEST_F(ChildGamePageTest, WithoutItsProgramThePageRefusesAndSaysWhy) {
    page = std::make_unique<ChildGamePage>(
        ChildGamePageSetup{.root = "silent", .executable = "/nonexistent/joyharbor-tiltrun", .log = log}, &host);
    EXPECT_EQ(page->pid(), 0);
    std::optional<std::string> shown;
    page->setRefused([&](std::string text, std::string) { shown = std::move(text); });
    EXPECT_EQ(shown, "Tilt Run is unavailable: its program is missing.");
    EXPECT_TRUE(log->contains("/nonexistent/joyharbor-tiltrun"));
    std::optional<Status> answer;
    page->evaluate("x()", [&](Status status) { answer = std::move(status); });
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(answer->ok);
    page->reload();
    EXPECT_EQ(page->pid(), 0);
    EXPECT_EQ(ended, 0);
}

TEST_F(ChildGamePageTest, TheProcessAndItsGroupEndWithThePage) {
    open("grandchild");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.empty(); }, kGuardMs));
    const pid_t pid = page->pid();
    const pid_t below = messages.front().second.get<pid_t>();
    page.reset();
    // Killed at once and reaped once gone, never waited for: no zombie stays.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !testsupport::processStat(pid); }, kGuardMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return gone(below); }, kGuardMs));
}

// What /proc/<pid>/fd holds: each descriptor and what it names.
std::map<int, std::string> descriptors(pid_t pid) {
    std::map<int, std::string> held;
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        held[std::stoi(name)] = fs::read_symlink(entry.path(), error).string();
    }
    return held;
}

// The program process `pid` runs, once it runs one of its own.
std::string runs(pid_t pid) {
    std::error_code error;
    return fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error).string();
}

// Whether process `pid` has a handler of its own for `signal`.
bool catches(pid_t pid, int signal) {
    const auto status = testsupport::readProcFile("/proc/" + std::to_string(pid) + "/status");
    const auto at = status ? status->find("SigCgt:") : std::string::npos;
    if (at == std::string::npos) return false;
    const unsigned long long caught = std::strtoull(status->c_str() + at + 7, nullptr, 16);
    return (caught >> (signal - 1)) & 1u;
}

TEST_F(ChildGamePageTest, ThePagesProcessHoldsItsStandardThreeAndItsSocketAndNothingOfTheProgramsBesides) {
    // Left open across exec by this program, as a library might.
    const int leftOpen = ::memfd_create("jh-left-open", 0);
    ASSERT_GE(leftOpen, 0);
    open("silent");
    const pid_t pid = page->pid();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return runs(pid) == fs::canonical(JH_FAKE_GAME_PAGE).string(); }, kGuardMs));
    // What the child opens for a moment of its own as it starts (a sanitizer's runtime
    // reading its maps) is gone again; what it inherited stays.
    std::map<int, std::string> held;
    std::vector<int> numbers;
    // Until they settle, or the guard; what was read last is compared below.
    static_cast<void>(QTest::qWaitFor([&] {
        held = descriptors(pid);
        numbers.clear();
        for (const auto& [fd, name] : held) numbers.push_back(fd);
        return numbers == std::vector<int>{0, 1, 2, 3};
    }, kGuardMs));
    EXPECT_EQ(numbers, (std::vector<int>{0, 1, 2, 3})) << [&] {
        std::string all;
        for (const auto& [fd, name] : held) all += std::to_string(fd) + " " + name + "\n";
        return all;
    }();
    EXPECT_EQ(held.count(0) ? held.at(0) : "", "/dev/null");
    EXPECT_TRUE(held.count(3) && held.at(3).starts_with("socket:")) << (held.count(3) ? held.at(3) : "");
    ::close(leftOpen);
}

// Two scripts awaited, the second answered first, and an answer to no script among
// them: each gets its own answer, and the stray one is dropped and said.
TEST_F(ChildGamePageTest, EachAwaitedScriptGetsItsOwnAnswerAndAStrayOneIsDropped) {
    open("crossed");
    std::optional<Status> first, second;
    page->evaluate("first()", [&](Status status) { first = std::move(status); });
    page->evaluate("second()", [&](Status status) { second = std::move(status); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return first && second; }, kGuardMs));
    EXPECT_FALSE(first->ok);
    EXPECT_EQ(first->error, "first()");
    EXPECT_FALSE(second->ok);
    EXPECT_EQ(second->error, "second()");
    EXPECT_TRUE(log->contains("Tilt Run page's message dropped: an answer to no script it was asked"));
    EXPECT_EQ(ended, 0);
    EXPECT_GT(page->pid(), 0);
}

// The program killed outright while a process it forked keeps every descriptor of its
// own open, the page's socket among them: the page's process ends all the same, told
// by the program's end rather than the socket's, and the real page's takes with it
// whatever is left in its group.
TEST(ChildGamePageKilledProgram, ThePagesProcessEndsAndTakesItsGroupWithIt) {
    struct Case {
        const char* page;
        bool realPage;  // catches the end to end its group; the stand-in ends alone
    };
    for (const Case c : {Case{JH_FAKE_GAME_PAGE, false}, Case{JH_TILTRUN, true}}) {
        SCOPED_TRACE(c.page);
        int out[2];
        ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::vector<std::string> environment{"QT_QPA_PLATFORM=offscreen", "QTWEBENGINE_DISABLE_SANDBOX=1"};
        for (char** variable = environ; *variable; ++variable)
            if (!std::string_view(*variable).starts_with("QT_QPA_PLATFORM=")) environment.emplace_back(*variable);
        std::vector<char*> envp;
        for (std::string& variable : environment) envp.push_back(variable.data());
        envp.push_back(nullptr);
        std::string program = JH_GAME_PAGE_PROGRAM, page = c.page, root = "unused";
        char* argv[] = {program.data(), page.data(), root.data(), nullptr};
        pid_t programPid = 0;
        const int spawned = ::posix_spawn(&programPid, argv[0], &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ASSERT_EQ(spawned, 0) << std::strerror(spawned);

        // "page <pid>" and "holder <pid>".
        std::string said;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGuardMs);
        while (std::count(said.begin(), said.end(), '\n') < 2 && std::chrono::steady_clock::now() < deadline) {
            pollfd entry{out[0], POLLIN, 0};
            if (::poll(&entry, 1, 100) <= 0) continue;
            char buffer[256];
            const ssize_t got = ::read(out[0], buffer, sizeof buffer);
            if (got <= 0) break;
            said.append(buffer, static_cast<std::size_t>(got));
        }
        ::close(out[0]);
        int pagePid = 0, holder = 0;
        ASSERT_EQ(std::sscanf(said.c_str(), "page %d\nholder %d", &pagePid, &holder), 2) << said;

        // A process of the test's in the page's group.
        const pid_t member = ::fork();
        if (member == 0) {
            if (::setpgid(0, pagePid) != 0) ::_exit(1);
            ::alarm(120);
            for (;;) ::pause();
        }
        ASSERT_GT(member, 0);
        const auto inGroup = [&] {
            const auto stat = testsupport::processStat(member);
            return stat && !stat->ended() && stat->group == pagePid;
        };
        const auto ready = [&] {
            return runs(pagePid) == fs::canonical(c.page).string() && (!c.realPage || catches(pagePid, SIGTERM));
        };
        const bool set = QTest::qWaitFor([&] { return inGroup() && ready(); }, kGuardMs);
        EXPECT_TRUE(set) << "in the group: " << inGroup() << ", the page's program running: " << ready();

        ::kill(programPid, SIGKILL);
        int status = 0;
        ::waitpid(programPid, &status, 0);
        const auto gone = [](pid_t pid) {
            const auto stat = testsupport::processStat(pid);
            return !stat || stat->ended();
        };
        if (set) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return gone(pagePid); }, kGuardMs)) << "the page's process outlived the program";
            if (c.realPage) {
                EXPECT_TRUE(QTest::qWaitFor([&] { return gone(member); }, kGuardMs)) << "its group outlived it";
            }
        }
        ::kill(holder, SIGKILL);
        if (!gone(pagePid)) ::kill(-pagePid, SIGKILL);
        ::kill(member, SIGKILL);
        ::waitpid(member, &status, 0);
    }
}

// Wheel turns the process reports scroll the area around the page, with the pointer
// over the page and no more often than a wheel turns; with the pointer elsewhere they
// scroll nothing, and a click it reports takes no focus from the program's control.
TEST_F(ChildGamePageTest, WheelTurnsAndClicksItReportsCountOnlyAsAWheelAndAPointerMakeThem) {
    QScrollArea area;
    area.setGeometry(0, 0, 400, 300);
    area.setWidgetResizable(true);
    auto* content = new QWidget;
    auto* rows = new QVBoxLayout(content);
    auto* control = new QWidget(content);
    control->setFocusPolicy(Qt::StrongFocus);
    control->setFixedHeight(20);
    rows->addWidget(control);
    rows->addStretch();
    content->setFixedHeight(3000);  // room for every turn to scroll
    area.setWidget(content);
    struct Turns : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            count += event->type() == QEvent::Wheel;
            return false;
        }
    } turns;
    area.viewport()->installEventFilter(&turns);
    for (const bool over : {true, false}) {
        SCOPED_TRACE(over ? "the pointer over the page" : "the pointer elsewhere");
        log->entries.clear();
        messages.clear();
        turns.count = 0;
        const auto began = std::chrono::steady_clock::now();
        page = std::make_unique<ChildGamePage>(ChildGamePageSetup{.root = "wheels",
                                                                  .fence = PageFence::SecondWallOnly,
                                                                  .executable = JH_FAKE_GAME_PAGE,
                                                                  .log = log},
                                               content);
        page->setEvents({.message = [this](std::string_view handler,
                                           const Json& body) { messages.emplace_back(std::string(handler), body); },
                         .processEnded = {},
                         .allowNavigation = {}});
        page->view()->setFixedHeight(100);
        rows->insertWidget(1, page->view());
        area.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&area));
        control->setFocus();
        QWidget* view = page->view();
        // Placed again until it holds: the page's place is laid out as events come.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            if (view->rect().contains(view->mapFromGlobal(QCursor::pos())) == over) return true;
            QCursor::setPos(over ? view->mapToGlobal(view->rect().center()) : area.mapToGlobal(QPoint(500, 500)));
            return false;
        }, kGuardMs));
        page->evaluate("go");
        ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.empty(); }, kGuardMs));
        const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        if (over) {
            EXPECT_GT(turns.count, 0);
            EXPECT_LE(turns.count, ChildGamePage::kMostWheelsPerSecond * (static_cast<int>(std::ceil(seconds)) + 1));
            // Past a wheel's rate, turns are dropped with the budget's notice.
            EXPECT_TRUE(log->contains("more wheel turns in a second than a wheel makes"));
            EXPECT_TRUE(view->hasFocus());
        } else {
            EXPECT_EQ(turns.count, 0);
            EXPECT_TRUE(control->hasFocus());
        }
        page.reset();
    }
}

}  // namespace
}  // namespace jh::qt
