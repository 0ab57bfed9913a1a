// A small program for the instance guard's and the signals' tests: it claims the
// instance the way the application does and reports on stdout what happens.
//   jh_instance_probe <folder> [--spawn-child] [--hang-on-quit]
// A holder prints "holding" (after "child <pid>" with --spawn-child), "open" for each
// request to open, and "shutdown" when the loop ends; --hang-on-quit then stalls, so
// only a second signal ends it.

#include "platform/qt/QuitOnSignals.h"
#include "platform/qt/SingleInstance.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: jh_instance_probe <folder> [--spawn-child] [--hang-on-quit]\n");
        return 2;
    }
    bool spawnChild = false, hangOnQuit = false;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--spawn-child") == 0) spawnChild = true;
        else if (std::strcmp(argv[i], "--hang-on-quit") == 0) hangOnQuit = true;
        else {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            return 2;
        }
    }
    jh::qt::SingleInstance instance(argv[1]);
    if (const auto exitCode = jh::qt::claimOrHandOver(instance, argc, argv)) return *exitCode;

    QCoreApplication app(argc, argv);
    jh::qt::QuitOnSignals quitOnSignals;
    if (auto listening = instance.listen([] { std::printf("open\n"); std::fflush(stdout); }); !listening) {
        std::fprintf(stderr, "%s\n", listening.error.c_str());
        return 1;
    }
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [hangOnQuit] {
        std::printf("shutdown\n");
        std::fflush(stdout);
        if (hangOnQuit) ::sleep(30);
    });
    if (spawnChild) {
        pid_t child = 0;
        char sleepProgram[] = "/bin/sleep", seconds[] = "60";
        char* childArgv[] = {sleepProgram, seconds, nullptr};
        if (::posix_spawn(&child, sleepProgram, nullptr, nullptr, childArgv, environ) != 0) return 1;
        std::printf("child %d\n", static_cast<int>(child));
    }
    std::printf("holding\n");
    std::fflush(stdout);
    return app.exec();
}
