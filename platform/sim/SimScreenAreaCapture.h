#pragma once
// A scripted area-capture tool: counts how often it was begun and cancelled, and
// can be told to fail. It puts nothing on the clipboard by itself; a test does that
// through the simulated clipboard, when it wants the capture to arrive.

#include "platform/ScreenAreaCapture.h"

#include <optional>
#include <string>

namespace jh {

class SimScreenAreaCapture : public ScreenAreaCapture {
public:
    Status begin() override {
        ++begins_;
        if (failure_) return Status::failure(*failure_);
        open_ = true;
        return Status::success();
    }
    void cancel() override {
        ++cancels_;
        open_ = false;
    }

    void setFailure(std::optional<std::string> reason) { failure_ = std::move(reason); }
    int begins() const { return begins_; }
    int cancels() const { return cancels_; }
    bool isOpen() const { return open_; }

private:
    std::optional<std::string> failure_;
    int begins_ = 0;
    int cancels_ = 0;
    bool open_ = false;
};

}  // namespace jh
