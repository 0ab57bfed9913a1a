#include "platform/linux/x11/HeldInputLetGo.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include "support/Unicode.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <tuple>
#include <unistd.h>

namespace jh::x11 {
namespace {

constexpr char kServerMarkName[] = "_JOYHARBOR_SERVER";

// Whether a keycode's row carries `keysym` as a spare given it for text carries it:
// at both levels of the first group, the second group the same or empty, nothing
// else. A key of the keymap (Escape: "Escape NoSymbol Escape") never does.
bool carriesExactly(const xcb_keysym_t* syms, int count, std::uint32_t keysym) {
    if (count < 2 || syms[0] != keysym || syms[1] != keysym) return false;
    if (count >= 4 && !((syms[2] == keysym && syms[3] == keysym) || (syms[2] == 0 && syms[3] == 0))) return false;
    if (count == 3 && syms[2] != keysym && syms[2] != 0) return false;
    for (int i = 4; i < count; ++i)
        if (syms[i] != 0) return false;
    return true;
}

}  // namespace

std::optional<ServerMark> serverMarkOf(xcb_connection_t* c) {
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof kServerMarkName - 1, kServerMarkName), nullptr);
    if (!atom) return std::nullopt;
    const xcb_atom_t name = atom->atom;
    std::free(atom);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // Appended, and the first value read back: of two starts at once, the first
    // append is both starts' mark, without a grab.
    ServerMark fresh{};
    if (::getentropy(fresh.data(), fresh.size()) != 0) return std::nullopt;
    xcb_change_property(c, XCB_PROP_MODE_APPEND, root, name, XCB_ATOM_INTEGER, 8, fresh.size(), fresh.data());
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, root, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 10), nullptr);
    if (!reply) return std::nullopt;
    ServerMark mark = fresh;
    const int length = xcb_get_property_value_length(reply);
    const bool usable = reply->type == XCB_ATOM_INTEGER && reply->format == 8 && length >= static_cast<int>(mark.size());
    if (usable) {
        const auto* value = static_cast<const std::uint8_t*>(xcb_get_property_value(reply));
        std::copy(value, value + mark.size(), mark.begin());
    }
    std::free(reply);
    // The later appends go again, the first value staying what it was; a value of
    // another form (another client's) gives way to this start's.
    if (!usable || length > static_cast<int>(mark.size()))
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, name, XCB_ATOM_INTEGER, 8, mark.size(), mark.data());
    xcb_flush(c);
    return mark;
}

LetGoOutcome letGoOf(xcb_connection_t* c, const HeldInputLayout& held, const ServerMark& server) {
    LetGoOutcome outcome;
    const xcb_setup_t* setup = xcb_get_setup(c);
    const auto* xtest = xcb_get_extension_data(c, &xcb_test_id);
    if (!xtest || !xtest->present) {
        outcome.refusal = "the display has no XTest extension";
        return outcome;
    }
    if (held.server != server) {
        outcome.refusal = "it was made on another X server of this display";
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
    // What the server has now, asked all at once: which keys are down, and what each
    // spare keycode carries.
    const xcb_query_keymap_cookie_t keymapAsked = xcb_query_keymap(c);
    std::array<xcb_get_keyboard_mapping_cookie_t, std::tuple_size_v<decltype(held.spares)>> mappingAsked{};
    for (std::size_t i = 0; i < held.spares.size(); ++i)
        if (held.spares[i].keysym != 0) mappingAsked[i] = xcb_get_keyboard_mapping(c, held.spares[i].keycode, 1);
    std::array<std::uint8_t, 32> down{};
    if (xcb_query_keymap_reply_t* keymap = xcb_query_keymap_reply(c, keymapAsked, nullptr)) {
        std::copy(std::begin(keymap->keys), std::end(keymap->keys), down.begin());
        std::free(keymap);
    }
    std::array<bool, std::tuple_size_v<decltype(held.spares)>> spareIsOurs{};
    for (std::size_t i = 0; i < held.spares.size(); ++i) {
        if (held.spares[i].keysym == 0) continue;
        if (xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(c, mappingAsked[i], nullptr)) {
            spareIsOurs[i] = carriesExactly(xcb_get_keyboard_mapping_keysyms(reply),
                                            xcb_get_keyboard_mapping_keysyms_length(reply), held.spares[i].keysym);
            std::free(reply);
        }
    }
    const auto isDown = [&](unsigned k) { return ((down[k / 8] >> (k % 8)) & 1) != 0; };

    const xcb_window_t root = xcb_setup_roots_iterator(setup).data->root;
    for (unsigned b = 1; b < held.buttons.size(); ++b) {
        if (!held.buttons[b]) continue;
        xcb_test_fake_input(c, XCB_BUTTON_RELEASE, static_cast<std::uint8_t>(b), XCB_CURRENT_TIME, root, 0, 0, 0);
        ++outcome.buttons;
    }
    unsigned notDown = 0;
    for (unsigned k = 0; k < 256; ++k) {
        if (!held.keys[k]) continue;
        if (!isDown(k)) {
            ++notDown;
            continue;
        }
        // Its autorepeat was turned off only while this program held it.
        if (held.repeatOff[k]) {
            const std::uint32_t values[] = {k, XCB_AUTO_REPEAT_MODE_ON};
            xcb_change_keyboard_control(c, XCB_KB_KEY | XCB_KB_AUTO_REPEAT_MODE, values);
            ++outcome.repeats;
        }
        xcb_test_fake_input(c, XCB_KEY_RELEASE, static_cast<std::uint8_t>(k), XCB_CURRENT_TIME, root, 0, 0, 0);
        ++outcome.keys;
    }
    if (notDown > 0) outcome.skipped.push_back(std::to_string(notDown) + " listed keys that are not down now");
    unsigned repeatsNotHeld = 0;
    for (unsigned k = 0; k < 256; ++k) repeatsNotHeld += held.repeatOff[k] && !(held.keys[k] && isDown(k));
    if (repeatsNotHeld > 0)
        outcome.skipped.push_back("the autorepeat of " + std::to_string(repeatsNotHeld) + " keys that are not held now");
    for (std::size_t i = 0; i < held.spares.size(); ++i) {
        const HeldSpare& spare = held.spares[i];
        if (spare.keysym == 0) continue;
        // Put back only what still carries our text: anything else there now is not ours.
        if (!spareIsOurs[i]) {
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
    // Asked now, so the let-go on a signal does not ask it again; sent with the mark's
    // first request, it costs no round trip of its own.
    xcb_prefetch_extension_data(connection_, &xcb_test_id);
    const std::optional<ServerMark> server = serverMarkOf(connection_);
    xcb_get_extension_data(connection_, &xcb_test_id);
    if (!server) {
        // Without knowing the server, the record can be neither acted on nor renewed.
        logger_.error("The last-resort let-go cannot tell which X server %{public}s is; a second quitting signal "
                      "ends JoyHarbor at once",
                      quotedExcerpt(record_.display()));
        xcb_disconnect(connection_);
        connection_ = nullptr;
        return;
    }
    if (const auto& leftover = record_.leftover()) {
        const LetGoOutcome outcome = letGoOf(connection_, *leftover, *server);
        if (!outcome.refusal.empty()) {
            logger_.error("Ignoring the held-input record of %{public}s: %{public}s; nothing in it is let go",
                          quotedExcerpt(record_.display()), outcome.refusal);
        } else {
            logger_.notice("A JoyHarbor that ended without letting go held input on %{public}s: let go of %u keys and "
                           "%u mouse buttons, restored the autorepeat of %u keys and %u spare keycodes",
                           quotedExcerpt(record_.display()), outcome.keys, outcome.buttons, outcome.repeats,
                           outcome.spares);
            for (const std::string& skipped : outcome.skipped) logger_.notice("Left alone: %{public}s", skipped);
        }
        record_.forgetLeftover();
    }
    // Only now, with the leftover settled on the server, is the record this run's.
    record_.renew(*server);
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
    const HeldInputLayout own = record_.snapshot();
    letGoOf(connection_, own, own.server);
    record_.clear();
    ::_exit(128 + number);
}

}  // namespace jh::x11
