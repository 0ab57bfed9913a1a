#pragma once
// The save dialog on QFileDialog and the atomic write on QSaveFile.

#include "platform/SaveDialog.h"

#include <functional>

class QWidget;

namespace jh {

class QtSaveDialog : public SaveDialog {
public:
    // `parent` names the window the dialog belongs to at the moment it opens (may
    // give none: the dialog is then modal for the whole application).
    explicit QtSaveDialog(std::function<QWidget*()> parent = {}) : parent_(std::move(parent)) {}

    std::optional<std::string> chooseFile(const SaveDialogRequest& request) override;
    Status writeFile(const std::string& path, const std::vector<std::uint8_t>& data) override;

private:
    std::function<QWidget*()> parent_;
};

}  // namespace jh
