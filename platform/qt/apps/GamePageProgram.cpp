// The program reduced to its game page, for the tests of what outlives the program:
// it makes the page (its process started from the program named), then forks a
// process that keeps every descriptor of the program, the page's socket among them,
// open after the program is gone, and says both on stdout:
//   jh_game_page_program <page program> <root>
//   → "page <pid>" and "holder <pid>", then it runs until killed.
// The holder ends by itself after a while, should its test not end it.

#include "platform/qt/ChildGamePage.h"
#include "platform/sim/MemoryLogSink.h"

#include <QApplication>
#include <QWidget>

#include <unistd.h>

#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: jh_game_page_program <page program> <root>\n");
        return 2;
    }
    QApplication app(argc, argv);
    QWidget window;
    jh::qt::ChildGamePage page({.root = argv[2],
                                .fence = jh::PageFence::SecondWallOnly,
                                .executable = argv[1],
                                .log = std::make_shared<jh::MemoryLogSink>()},
                               &window);
    if (page.pid() <= 0) return 1;
    const pid_t holder = ::fork();
    if (holder < 0) return 1;
    if (holder == 0) {
        ::alarm(120);
        for (;;) ::pause();
    }
    std::printf("page %d\nholder %d\n", static_cast<int>(page.pid()), static_cast<int>(holder));
    std::fflush(stdout);
    return app.exec();
}
