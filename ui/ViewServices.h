#pragma once
// What the views may use besides the model, filled by the composition root: the
// clock, the application icons that profile badges show and the log. A view reaches
// the system only through these, so no view includes a backend header.

#include "app/ProfileIconResolver.h"
#include "platform/Clock.h"
#include "platform/FileReader.h"
#include "platform/Logger.h"
#include "platform/OpenDialog.h"
#include "platform/SaveDialog.h"

#include <memory>

namespace jh {

struct ViewServices {
    const Clock& clock;
    ProfileIconResolver& profileIcons;
    std::shared_ptr<LogSink> logSink;
    // The profile sharing card's file dialogs and the careful read of a chosen
    // file; without them its buttons stay disabled.
    SaveDialog* saveDialog = nullptr;
    OpenDialog* openDialog = nullptr;
    const FileReader* fileReader = nullptr;
};

}  // namespace jh
