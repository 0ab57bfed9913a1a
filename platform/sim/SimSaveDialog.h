#pragma once
// A scripted save dialog over an in-memory file system: the test sets the
// answer, a failing write, and code to run while the dialog is "open" (the
// real dialog runs a nested event loop, so other work can happen meanwhile).

#include "platform/SaveDialog.h"

#include <functional>
#include <map>

namespace jh {

class SimSaveDialog : public SaveDialog {
public:
    std::optional<std::string> chooseFile(const SaveDialogRequest& request) override {
        requests.push_back(request);
        open_ = true;
        if (whileOpen) whileOpen();
        open_ = false;
        return answer;
    }
    Status writeFile(const std::string& path, const std::vector<std::uint8_t>& data) override {
        if (writeError) return Status::failure(*writeError);
        files[path] = data;
        return Status::success();
    }
    bool isOpen() const { return open_; }

    std::optional<std::string> answer;       // none: the user cancels
    std::optional<std::string> writeError;   // set: every write fails with it
    std::function<void()> whileOpen;
    std::vector<SaveDialogRequest> requests;
    std::map<std::string, std::vector<std::uint8_t>> files;

private:
    bool open_ = false;
};

}  // namespace jh
