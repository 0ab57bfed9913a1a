#pragma once
// A scripted lock file: another process can be made to hold it, or the file to be
// impossible to create. Counts what was asked of it.

#include "platform/LockFile.h"

namespace jh {

class SimLockFile final : public LockFile {
public:
    bool tryLock() override {
        ++attempts;
        if (heldElsewhere || cannotCreate || held) return false;
        held = true;
        return true;
    }
    void unlock() override {
        if (held) ++unlocks;
        held = false;
    }

    bool held = false;
    bool heldElsewhere = false;
    bool cannotCreate = false;
    int attempts = 0;
    int unlocks = 0;
};

}  // namespace jh
