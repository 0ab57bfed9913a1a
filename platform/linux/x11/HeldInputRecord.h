#pragma once
// What this process holds down on its X display and what it changed there for it,
// kept where the last-resort let-go and a later start can read it: X keeps XTest
// keys down, a key's autorepeat off and a spare keycode remapped after the process
// that did it is gone, whether it ended on a second signal, SIGKILL or a crash.
//
// The record is a small file in the user's runtime folder, one per display, mapped
// and written in place: the injector notes a press before it sends it and clears it
// once the release has gone out, without a system call or an allocation. The
// file's lock (a process's own fcntl lock, which no child inherits) is held for the
// process's life, so a later start tells a dead instance's record (lock free) from a
// live one's (lock held) whatever became of its pid. The file is outside input at
// the next start: it is read only when it is a regular file of this user with no
// other link, that no one else may read or write (it is made 0600), reached without
// a symbolic link, of the exact size, version and display, every byte in range; any
// other file at its name is never written through but replaced. A start reads it,
// lets go of what it lists, and only then makes it its own (`renew`), so a start that
// fails in between leaves it for the next one. The record names the X server it was
// made on (`ServerMark`): a display number outlives its server.

#include "platform/Logger.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace jh::x11 {

// A spare keycode and the keysym it was given for text; keysym 0: restored.
struct HeldSpare {
    std::uint32_t keysym;
    std::uint8_t keycode;
    std::array<std::uint8_t, 3> unused;  // zero
};
static_assert(sizeof(HeldSpare) == 8);

// What tells one X server from another on the same display: a random value the
// first start on a server leaves on its root window, which a new server lacks.
using ServerMark = std::array<std::uint8_t, 16>;

// The record's bytes, as they are in the file. Every flag byte is 0 or 1.
struct HeldInputLayout {
    static constexpr std::array<char, 8> kMagic{'J', 'H', 'H', 'E', 'L', 'D', '\n', '\0'};
    static constexpr std::uint32_t kVersion = 2;

    std::array<char, 8> magic;
    std::uint32_t version;
    std::uint32_t size;                      // sizeof(HeldInputLayout)
    std::array<char, 64> display;            // the display it is for, NUL-padded
    ServerMark server;                       // the server it was made on
    std::array<std::uint8_t, 256> keys;       // per X keycode: down by this process
    std::array<std::uint8_t, 256> repeatOff;  // per X keycode: its autorepeat turned off by this process
    std::array<std::uint8_t, 8> buttons;      // per X button 1..7 (0 unused): down by this process
    std::array<HeldSpare, 8> spares;          // spare keycodes remapped for text
};
static_assert(sizeof(HeldInputLayout) == 8 + 4 + 4 + 64 + 16 + 256 + 256 + 8 + 64);

// The display part of a display name, the screen left out: ":0.1" and ":0" are one
// server's, so one record's.
std::string recordDisplayName(const std::string& display);

class HeldInputRecord {
public:
    // A record in this process's memory only: for a run without a record file, and
    // for the injector's own tests.
    HeldInputRecord();
    ~HeldInputRecord();
    HeldInputRecord(const HeldInputRecord&) = delete;
    HeldInputRecord& operator=(const HeldInputRecord&) = delete;

    // The record of `display` in `folder` (the folder the instance lock is in), locked
    // but not yet written: what a dead instance left there is read and checked, for
    // `leftover()`; a live one's is left alone, and so is any file that is not a
    // record of this user: each gets its line in `logger`. Until `renew`, notes are
    // kept in memory.
    static std::unique_ptr<HeldInputRecord> open(const std::string& folder, const std::string& display,
                                                 const Logger& logger);
    // Once the leftover has been let go of (or refused), the locked file becomes this
    // run's record, for the server `server`, with what is noted so far. Where the file
    // cannot be given its room (a full folder) or mapped, the run goes on with its
    // record in memory, and the log says so once.
    void renew(const ServerMark& server);
    static std::string fileName(const std::string& display);

    // What a dead instance held and changed on this display, checked for its form;
    // none when nothing was held or the record was refused. Forgotten once let go.
    const std::optional<HeldInputLayout>& leftover() const { return leftover_; }
    void forgetLeftover() { leftover_.reset(); }
    // Whether the record is a file a later start can read.
    bool persistent() const { return fd_ >= 0; }
    const std::string& display() const { return display_; }

    // The injector's notes, each a store in place. A press is noted before it is sent;
    // its clearing comes once its release has gone out.
    void keyDown(unsigned keycode) { set(layout_->keys, keycode, 1); }
    void keyUp(unsigned keycode) { set(layout_->keys, keycode, 0); }
    void repeatTurnedOff(unsigned keycode) { set(layout_->repeatOff, keycode, 1); }
    void repeatRestored(unsigned keycode) { set(layout_->repeatOff, keycode, 0); }
    void buttonDown(unsigned button) { set(layout_->buttons, button, 1); }
    void buttonUp(unsigned button) { set(layout_->buttons, button, 0); }
    void spareMapped(std::size_t slot, unsigned keycode, unsigned long keysym);
    void spareRestored(std::size_t slot);
    // A copy of what the record holds now, read with the same atomicity it is written.
    HeldInputLayout snapshot() const;
    // Clears every note (what was listed has been let go).
    void clear();

    // The last-resort let-go and the injector's presses exclude each other: once
    // sealed, `beginPosting` refuses, and `seal` waits (boundedly) for a post under
    // way to end, so nothing goes down after the let-go has read the record.
    bool beginPosting() {
        posting_.store(true);
        if (!sealed_.load()) return true;
        posting_.store(false);
        return false;
    }
    void endPosting() { posting_.store(false); }
    void seal();

private:
    template <std::size_t N>
    static void set(std::array<std::uint8_t, N>& flags, unsigned index, std::uint8_t value) {
        if (index >= N) return;
        std::atomic_ref<std::uint8_t> flag(flags[index]);
        if (flag.load(std::memory_order_relaxed) != value) flag.store(value, std::memory_order_relaxed);
    }
    void initialise();

    HeldInputLayout own_{};
    HeldInputLayout* layout_ = &own_;
    int fd_ = -1;
    int lockedFd_ = -1;  // opened and locked, to be renewed
    std::string path_;
    std::optional<Logger> logger_;
    std::string display_;
    std::optional<HeldInputLayout> leftover_;
    std::atomic<bool> sealed_{false};
    std::atomic<bool> posting_{false};
};

// Checks a record's bytes, as read from a file of `size` bytes, for `display`; the
// reason it is refused, or empty.
std::string refusalOf(const HeldInputLayout& record, std::size_t size, const std::string& display);

}  // namespace jh::x11
