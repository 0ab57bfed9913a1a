#pragma once
// What the views may use besides the model, filled by the composition root: the
// clock, the application icons that profile badges show and the log. A view reaches
// the system only through these, so no view includes a backend header.

#include "app/ProfileIconResolver.h"
#include "platform/Clock.h"
#include "platform/Logger.h"

#include <memory>

namespace jh {

struct ViewServices {
    const Clock& clock;
    ProfileIconResolver& profileIcons;
    std::shared_ptr<LogSink> logSink;
};

}  // namespace jh
