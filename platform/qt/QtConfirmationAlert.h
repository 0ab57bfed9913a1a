#pragma once
// The confirmation alert as a Qt message box: a warning with plain texts (nothing
// in them is read as markup), the confirming button first and default, Escape for
// the cancelling one. Needs a QApplication; main thread only.

#include "platform/ConfirmationAlert.h"

namespace jh::qt {

class QtConfirmationAlert final : public ConfirmationAlert {
public:
    ConfirmationAnswer run(const ConfirmationRequest& request) override;
    bool isOpen() const override { return open_; }

private:
    bool open_ = false;
};

}  // namespace jh::qt
