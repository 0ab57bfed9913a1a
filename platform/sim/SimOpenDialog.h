#pragma once
// A scripted open dialog: the test sets the answer and code to run while the
// dialog is "open" (the real dialog runs a nested event loop, so other work can
// happen meanwhile).

#include "platform/OpenDialog.h"

#include <functional>

namespace jh {

class SimOpenDialog : public OpenDialog {
public:
    std::optional<std::string> chooseFile(const OpenDialogRequest& request) override {
        requests.push_back(request);
        open_ = true;
        if (whileOpen) whileOpen();
        open_ = false;
        return answer;
    }
    bool isOpen() const { return open_; }

    std::optional<std::string> answer;  // none: the user cancels
    std::function<void()> whileOpen;
    std::vector<OpenDialogRequest> requests;

private:
    bool open_ = false;
};

}  // namespace jh
