#pragma once
// The open dialog on QFileDialog: one existing file, its URL as answer.

#include "platform/OpenDialog.h"

#include <functional>

class QWidget;

namespace jh {

class QtOpenDialog : public OpenDialog {
public:
    // `parent` names the window the dialog belongs to at the moment it opens (may
    // give none: the dialog is then modal for the whole application).
    explicit QtOpenDialog(std::function<QWidget*()> parent = {}) : parent_(std::move(parent)) {}

    std::optional<std::string> chooseFile(const OpenDialogRequest& request) override;

private:
    std::function<QWidget*()> parent_;
};

}  // namespace jh
