/*
 * Runs the watch on real temporary folders and checks which changes reach the handler. The watch's
 * thread only posts into HandQueue; the test thread runs the posts, so the lists the handlers fill
 * need no lock. The kernel may spread events over several batches, so the first test runs posts
 * until the one it needs has come.
 */
#include "platform/linux/InotifyFileWatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <utility>

namespace jh {
namespace {

namespace fs = std::filesystem;

// A main queue the test drains by hand: posts from the watch's thread wait here.
class HandQueue final : public MainQueue {
public:
    void post(Task task) override {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
        ready_.notify_all();
    }
    TimerHandle after(double, Task) override { return {}; }
    TimerHandle every(double, Task) override { return {}; }
    bool isMainThread() const override { return true; }
    // Runs what was posted, waiting up to 30 s (a hang guard) for something.
    bool runPosted() {
        // Taken out under the lock and run without it, so the reader thread can go on posting
        // while a handler runs.
        std::vector<Task> tasks;
        {
            std::unique_lock lock(mutex_);
            if (!ready_.wait_for(lock, std::chrono::seconds(30), [&] { return !tasks_.empty(); })) return false;
            tasks.swap(tasks_);
        }
        for (auto& task : tasks) task();
        return true;
    }
    bool idle() {
        std::lock_guard lock(mutex_);
        return tasks_.empty();
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<Task> tasks_;
};

// A new temporary folder, removed with its content at the end of the test. It is declared before
// the queue and the watch, so it goes last, after the watch has stopped.
struct Folder {
    Folder() {
        // mkdtemp writes the real name over the X's in place, so it needs a writable buffer that
        // is kept afterwards.
        std::string pattern = (fs::temp_directory_path() / "jh-watch-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path = pattern;
    }
    ~Folder() {
        // The overload with an error code reports a failed removal there instead of throwing from
        // the destructor.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string path;
};

using Change = std::pair<std::string, std::string>;

TEST(InotifyFileWatch, ReportsWritesCreationsRemovalsAndTheFolderGoing) {
    Folder root;
    const std::string inner = root.path + "/inner";
    HandQueue queue;
    InotifyFileWatch watch(queue);
    std::vector<Change> seen;
    watch.setHandler([&](const std::string& folder, const std::string& name) { seen.emplace_back(folder, name); });

    // Neither `inner` nor `file` exists yet, so only the root is watched.
    EXPECT_EQ(watch.watchOnly({root.path, inner, root.path + "/file"}),
              (std::vector<FileWatch::Outcome>{FileWatch::Outcome::watching, FileWatch::Outcome::missing,
                                               FileWatch::Outcome::missing}));
    std::ofstream(root.path + "/state.sqlite") << "x";
    ASSERT_TRUE(queue.runPosted());
    // Only the first change is compared, as a single write gives several events: creation,
    // modification and close.
    EXPECT_EQ(seen.front(), Change(root.path, "state.sqlite"));

    fs::create_directory(inner);
    // Naming `inner` alone also lets go of the root, because the list replaces the whole set.
    EXPECT_EQ(watch.watchOnly({inner}), (std::vector<FileWatch::Outcome>{FileWatch::Outcome::watching}));
    seen.clear();
    std::ofstream(root.path + "/ignored") << "x";  // no longer watched
    std::ofstream(inner + "/log.jsonl") << "line\n";
    while (std::none_of(seen.begin(), seen.end(), [&](const Change& c) { return c.first == inner; }))
        ASSERT_TRUE(queue.runPosted());
    // The first folder's own last events may still come in; nothing written after it
    // was let go does.
    for (const Change& c : seen) EXPECT_NE(c, Change(root.path, "ignored")) << "a folder no longer watched reports";
    // A plain file is no folder to watch.
    EXPECT_EQ(watch.watchOnly({inner + "/log.jsonl"}), (std::vector<FileWatch::Outcome>{FileWatch::Outcome::missing}));

    // The call above named nothing that could be watched and so dropped `inner`; it has to be
    // watched again before its removal can be seen.
    EXPECT_EQ(watch.watchOnly({inner}), (std::vector<FileWatch::Outcome>{FileWatch::Outcome::watching}));
    seen.clear();
    fs::remove_all(inner);
    // The removal of log.jsonl comes under its own name first, so the loop waits for the pair with
    // the empty name, which means the folder itself.
    while (std::none_of(seen.begin(), seen.end(), [&](const Change& c) { return c == Change(inner, ""); }))
        ASSERT_TRUE(queue.runPosted());
}

TEST(InotifyFileWatch, ReadingAWatchedFileReportsNothing) {
    Folder root;
    // Written before the watch begins, so its creation is not among the events.
    std::ofstream(root.path + "/db") << "content";
    HandQueue queue;
    InotifyFileWatch watch(queue);
    std::vector<std::string> names;
    watch.setHandler([&](const std::string&, const std::string& name) { names.push_back(name); });
    ASSERT_EQ(watch.watchOnly({root.path}), (std::vector<FileWatch::Outcome>{FileWatch::Outcome::watching}));
    std::string content;
    std::ifstream(root.path + "/db") >> content;
    EXPECT_EQ(content, "content");
    // A marker written after the read: the first thing reported must be it.
    std::ofstream(root.path + "/marker") << "x";
    ASSERT_TRUE(queue.runPosted());
    ASSERT_FALSE(names.empty());
    // The marker's write can give more than one event, so every name is compared and none are
    // counted.
    for (const std::string& name : names) EXPECT_EQ(name, "marker");
}

}  // namespace
}  // namespace jh
