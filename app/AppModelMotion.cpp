// Motion samples: the screens' telemetry and the gestures bound in the active profile.
#include "app/AppModel.h"

namespace jh {

void AppModel::handleMotion(const ControllerMotionSample& sample) {
    if (telemetryRateLimiter_.shouldPublish(sample.timestamp)) gyroTelemetry.sample = sample;
    if (gyroGameActive.get()) return;  // the game owns the motion
    // Read in place for every sample: a copy of the profile would allocate.
    const GyroSettings& settings = activeProfile().gyro;
    const auto gesture = gyroEngine_.update(sample, settings);
    if (!gesture) return;
    lastGyroGesture = *gesture;
    const std::string_view source = label(*gesture);
    const MappedAction action = settings.action(*gesture);
    if (action == MappedAction::none) {
        setLastAction(source, " detected · no action assigned");
        return;
    }
    controller.playHaptic(*gesture == GyroGesture::shake ? HapticCue::attention : HapticCue::success);
    execute(action, source);
}

}  // namespace jh
