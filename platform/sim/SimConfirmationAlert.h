#pragma once
// A scripted confirmation alert: answers as told, records every request, and is
// open while `run` waits. `whileOpen` runs inside the modal wait, the way a
// toolkit's modal loop runs posted work.

#include "platform/ConfirmationAlert.h"

#include <functional>
#include <vector>

namespace jh {

class SimConfirmationAlert : public ConfirmationAlert {
public:
    ConfirmationAnswer run(const ConfirmationRequest& request) override {
        requests_.push_back(request);
        open_ = true;
        if (whileOpen) whileOpen();
        open_ = false;
        return answer_;
    }
    bool isOpen() const override { return open_; }

    void setAnswer(ConfirmationAnswer answer) { answer_ = answer; }
    std::function<void()> whileOpen;
    const std::vector<ConfirmationRequest>& requests() const { return requests_; }

private:
    ConfirmationAnswer answer_ = ConfirmationAnswer::cancelled;
    std::vector<ConfirmationRequest> requests_;
    bool open_ = false;
};

}  // namespace jh
