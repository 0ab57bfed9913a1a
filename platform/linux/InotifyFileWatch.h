#pragma once
// The file watch on inotify: one descriptor, read by a thread of its own that
// sleeps in poll() until the kernel has something to say, and hands what it read
// to the main queue in one post per batch.

#include "platform/FileWatch.h"
#include "platform/MainQueue.h"

#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace jh {

class InotifyFileWatch final : public FileWatch {
public:
    // `queue` must outlive the watch.
    explicit InotifyFileWatch(MainQueue& queue);
    ~InotifyFileWatch() override;
    InotifyFileWatch(const InotifyFileWatch&) = delete;
    InotifyFileWatch& operator=(const InotifyFileWatch&) = delete;

    void setHandler(Handler handler) override;
    std::vector<Outcome> watchOnly(const std::vector<std::string>& folders) override;

private:
    bool open();
    void readLoop();
    void deliver();

    MainQueue& queue_;
    Handler handler_;
    int fd_ = -1;
    int stopFd_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    std::map<int, std::string> folders_;                      // by watch descriptor
    std::vector<std::pair<std::string, std::string>> changes_;  // read, not yet delivered
    bool postPending_ = false;
    // Held by the posted delivery: a delivery after the watch is gone does nothing.
    std::shared_ptr<InotifyFileWatch*> self_ = std::make_shared<InotifyFileWatch*>(this);
};

}  // namespace jh
