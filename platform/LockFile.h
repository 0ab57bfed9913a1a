#pragma once
// An advisory lock on a file that other processes (another controller application among
// them) honour. An exclusive, non-blocking claim that ends with the process holding it.

namespace jh {

class LockFile {
public:
    virtual ~LockFile() = default;
    // Creates the file (and its folders) when missing and takes the lock; false when
    // another holder has it or the file cannot be made.
    virtual bool tryLock() = 0;
    // Gives the lock up; harmless when not held.
    virtual void unlock() = 0;
};

}  // namespace jh
