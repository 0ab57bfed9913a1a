#pragma once
// The Tilt Run page's maker: each page runs in a process of its own, the program
// `joyharbor-tiltrun` beside this one, behind the fence asked for. The program itself
// links and maps no WebEngine.
//
// Usage:
//   services.makeGamePage = childGamePageMaker(gameRoot, PageFence::OwnNetworkNamespace,
//                                              childGamePageExecutable(programPath), logSink);
//   MadeGamePage made = services.makeGamePage(parentWidget);
//   static_cast<qt::ChildGamePage&>(*made.page).pid();  // the page's process

#include "platform/GamePageWire.h"
#include "platform/Logger.h"
#include "platform/qt/ChildGamePage.h"
#include "ui/ViewServices.h"

#include <filesystem>
#include <memory>

namespace jh {

inline constexpr const char* kChildGamePageProgram = "joyharbor-tiltrun";

// The page's program beside `programExecutable` (the build folder, or an install's bin).
std::filesystem::path childGamePageExecutable(const std::filesystem::path& programExecutable);

// Pages serving the files under `gameRoot` from `executable`, behind `fence`; their
// process's lines and the page's own go to `log`.
GamePageMaker childGamePageMaker(std::filesystem::path gameRoot, PageFence fence, std::filesystem::path executable,
                                 std::shared_ptr<LogSink> log);

}  // namespace jh
