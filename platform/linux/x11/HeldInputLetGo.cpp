#include "platform/linux/x11/HeldInputLetGo.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace jh::x11 {
namespace {

// Whether keycode `keycode` carries `keysym` and nothing else, as a spare given it
// for text does.
bool carriesOnly(xcb_connection_t* c, std::uint8_t keycode, std::uint32_t keysym) {
    xcb_get_keyboard_mapping_reply_t* reply =
        xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, keycode, 1), nullptr);
    if (!reply) return false;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
    const int count = xcb_get_keyboard_mapping_keysyms_length(reply);
    bool found = false, other = false;
    for (int i = 0; i < count; ++i) {
        found = found || syms[i] == keysym;
        other = other || (syms[i] != keysym && syms[i] != 0);
    }
    std::free(reply);
    return found && !other;
}

}  // namespace

LetGoOutcome letGoOf(xcb_connection_t* c, const HeldInputLayout& held) {
    LetGoOutcome outcome;
    const xcb_setup_t* setup = xcb_get_setup(c);
    const auto* xtest = xcb_get_extension_data(c, &xcb_test_id);
    if (!xtest || !xtest->present) {
        outcome.refusal = "the display has no XTest extension";
        return outcome;
    }
    // Keycodes the server does not have mean the record is not of this server's.
    for (unsigned k = 0; k < 256; ++k) {
        if ((held.keys[k] || held.repeatOff[k]) && (k < setup->min_keycode || k > setup->max_keycode)) {
            outcome.refusal = "it lists keycode " + std::to_string(k) + ", which the display does not have";
            return outcome;
        }
    }
    for (const HeldSpare& spare : held.spares) {
        if (spare.keysym != 0 && (spare.keycode < setup->min_keycode || spare.keycode > setup->max_keycode)) {
            outcome.refusal = "it lists spare keycode " + std::to_string(spare.keycode) + ", which the display does not have";
            return outcome;
        }
    }
    const xcb_window_t root = xcb_setup_roots_iterator(setup).data->root;
    for (unsigned b = 1; b < held.buttons.size(); ++b) {
        if (!held.buttons[b]) continue;
        xcb_test_fake_input(c, XCB_BUTTON_RELEASE, static_cast<std::uint8_t>(b), XCB_CURRENT_TIME, root, 0, 0, 0);
        ++outcome.buttons;
    }
    for (unsigned k = 0; k < 256; ++k) {
        if (!held.keys[k]) continue;
        xcb_test_fake_input(c, XCB_KEY_RELEASE, static_cast<std::uint8_t>(k), XCB_CURRENT_TIME, root, 0, 0, 0);
        ++outcome.keys;
    }
    for (unsigned k = 0; k < 256; ++k) {
        if (!held.repeatOff[k]) continue;
        const std::uint32_t values[] = {k, XCB_AUTO_REPEAT_MODE_ON};
        xcb_change_keyboard_control(c, XCB_KB_KEY | XCB_KB_AUTO_REPEAT_MODE, values);
        ++outcome.repeats;
    }
    for (const HeldSpare& spare : held.spares) {
        if (spare.keysym == 0) continue;
        // Put back only what still carries our text: anything else there now is not ours.
        if (!carriesOnly(c, spare.keycode, spare.keysym)) {
            outcome.skipped.push_back("spare keycode " + std::to_string(spare.keycode) + " carries something else now");
            continue;
        }
        const xcb_keysym_t none[2] = {0, 0};
        xcb_change_keyboard_mapping(c, 1, spare.keycode, 2, none);
        ++outcome.spares;
    }
    // One round trip: every request above has taken effect.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    if (xcb_connection_has_error(c)) outcome.refusal = "the display connection failed";
    return outcome;
}

HeldInputLetGo::HeldInputLetGo(HeldInputRecord& record, const std::string& displayName, Logger logger)
    : record_(record), logger_(std::move(logger)) {
    connection_ = xcb_connect(displayName.empty() ? nullptr : displayName.c_str(), nullptr);
    if (xcb_connection_has_error(connection_)) {
        logger_.error("The last-resort let-go cannot reach the display; a second quitting signal ends JoyHarbor at once");
        xcb_disconnect(connection_);
        connection_ = nullptr;
        return;
    }
    // Asked now, so the let-go on a signal needs no more of the server than its requests.
    xcb_get_extension_data(connection_, &xcb_test_id);
    if (const auto& leftover = record_.leftover()) {
        const LetGoOutcome outcome = letGoOf(connection_, *leftover);
        if (!outcome.refusal.empty()) {
            logger_.error("Ignoring the held-input record of %{public}s: %{public}s; nothing in it is let go",
                          record_.display(), outcome.refusal);
        } else {
            logger_.notice("A JoyHarbor that ended without letting go held input on %{public}s: let go of %u keys and "
                           "%u mouse buttons, restored the autorepeat of %u keys and %u spare keycodes",
                           record_.display(), outcome.keys, outcome.buttons, outcome.repeats, outcome.spares);
            for (const std::string& skipped : outcome.skipped) logger_.notice("Left alone: %{public}s", skipped);
        }
        record_.forgetLeftover();
    }
    if (::pipe2(pipe_, O_CLOEXEC) != 0) {
        logger_.error("The last-resort let-go has no pipe; a second quitting signal ends JoyHarbor at once");
        pipe_[0] = pipe_[1] = -1;
        return;
    }
    thread_ = std::thread([this] { run(); });
}

HeldInputLetGo::~HeldInputLetGo() {
    if (thread_.joinable()) {
        const unsigned char stop = 0;
        while (::write(pipe_[1], &stop, 1) < 0 && errno == EINTR) {
        }
        thread_.join();
    }
    for (int fd : pipe_)
        if (fd >= 0) ::close(fd);
    if (connection_) xcb_disconnect(connection_);
}

void HeldInputLetGo::run() {
    // The signals are the main thread's to take; this one only hears of them.
    sigset_t all;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, nullptr);
    unsigned char number = 0;
    for (;;) {
        const ssize_t got = ::read(pipe_[0], &number, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got != 1 || number == 0) return;
        break;
    }
    // Nothing goes down once the record is read; a post under way is waited for.
    record_.seal();
    letGoOf(connection_, record_.snapshot());
    record_.clear();
    ::_exit(128 + number);
}

}  // namespace jh::x11
