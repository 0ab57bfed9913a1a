#pragma once
// The real backends of one run on Linux, built in dependency order and handed to
// the model as its ports: files and journald, SDL2 and hidapi for the controller,
// X11 (XTest, EWMH, AT-SPI) for the desktop, Qt for the main queue, clipboard,
// dialogs, panels and the capture editor's windows. Needs a QApplication on an X display; main thread only.

#include "app/AppPorts.h"
#include "platform/linux/JsonFileSettingsStore.h"

#include <memory>
#include <string>
#include <vector>

namespace jh {

class PlatformBackends {
public:
    // Throws std::runtime_error with a readable reason when a backend cannot come up
    // (no X display, for one). `runtimeFolder` is the instance lock's folder, where the
    // held input is recorded for the display; empty: recorded in memory only.
    explicit PlatformBackends(std::vector<std::string> arguments, std::string runtimeFolder = {});
    ~PlatformBackends();
    PlatformBackends(const PlatformBackends&) = delete;
    PlatformBackends& operator=(const PlatformBackends&) = delete;

    AppPorts ports();
    MainQueue& mainQueue();
    InputInjector& inputInjector();
    // Where a second quitting signal writes its number for the last-resort let-go
    // (QuitOnSignals); -1 when there is none.
    int letGoTrigger() const;
    const std::shared_ptr<LogSink>& logSink() const;
    // The settings document found at start that could not be loaded, if any.
    const std::optional<JsonFileSettingsStore::NotLoaded>& settingsNotLoaded() const;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace jh
