#pragma once
// A modal warning that asks the user to confirm one action, in plain texts.
//
// `run` returns only when the user has answered. While it waits, the toolkit's
// modal loop keeps running posted main-queue work (timers, controller events), so
// `isOpen()` tells callers to hold back input meant for the application behind it.

#include <string>

namespace jh {

struct ConfirmationRequest {
    std::string message;          // the headline
    std::string informativeText;  // the detail below it
    std::string confirmTitle;     // first button, the default
    std::string cancelTitle;      // second button; Escape answers it too
    bool destructive = false;     // the confirming button is marked as destructive
};

enum class ConfirmationAnswer { confirmed, cancelled };

class ConfirmationAlert {
public:
    virtual ~ConfirmationAlert() = default;

    virtual ConfirmationAnswer run(const ConfirmationRequest& request) = 0;
    virtual bool isOpen() const = 0;
};

}  // namespace jh
