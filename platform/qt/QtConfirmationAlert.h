#pragma once
// The confirmation alert as a Qt message box: a warning with plain texts (nothing
// in them is read as markup), the confirming button first and default, Escape for
// the cancelling one. Needs a QApplication; main thread only.

#include "platform/ConfirmationAlert.h"

class QMessageBox;

namespace jh::qt {

// Widens `box` so that a window manager's title bar shows its whole title (the
// application's name when it has none) beside the bar's icon and buttons: Qt leaves
// 50 px for them, openbox's bold title and four buttons need more. For every alert and
// notice; call it once the box's texts are set, before it opens.
void makeRoomForTitle(QMessageBox& box);

class QtConfirmationAlert final : public ConfirmationAlert {
public:
    ConfirmationAnswer run(const ConfirmationRequest& request) override;
    bool isOpen() const override { return open_; }

private:
    bool open_ = false;
};

}  // namespace jh::qt
