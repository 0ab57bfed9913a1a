/*
 * Presents the AT-SPI accessibility tree of a Linux desktop through the AX-style element
 * interface, turning roles, states and actions into the names and outcomes that interface uses.
 * The tree object owns a private session bus connection and starts libatspi on first need, after
 * making sure that an accessibility bus can be found. Lookups then walk from the desktop to
 * applications, windows and elements, and hand out elements that each own one reference. Most
 * calls go through one timing helper, which tells a timeout from a plain failure. Searches end
 * early on a timeout but skip children that merely fail.
 */
#include "platform/linux/x11/AtspiAccessibilityTree.h"

#include <atspi/atspi.h>
#include <gio/gio.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

namespace jh::x11 {
namespace {

// Seconds turned into milliseconds, the unit that both atspi_set_timeout and the elapsed-time
// check in timed() work with.
constexpr int kTimeoutMs = static_cast<int>(AccessibilityTree::callTimeout * 1000);
// A focus search walks at most this deep and this many elements.
constexpr int kFocusSearchDepth = 32;
// The allowance is renewed for each window searched, so it bounds one window and not the whole
// desktop.
constexpr int kFocusSearchElements = 4000;
// Calls to the bus launcher; the session bus may have to start it first.
constexpr int kLauncherTimeoutMs = 2000;

constexpr const char* kNoAccessibilityBus = "No accessibility bus is reachable: install at-spi2-core and log in again";

// Runs one AT-SPI call, which returns whether it got an answer, and classifies its
// outcome. libatspi gives up on a missed reply without always saying so, so a call
// without an answer that took (nearly) the whole timeout is a timeout.
template <typename Call>
AXOutcome timed(Call&& call) {
    // A steady clock, so that setting the system time during a call cannot make it look slow or
    // fast.
    const auto start = std::chrono::steady_clock::now();
    GError* error = nullptr;
    const bool answered = call(&error);
    // Both conditions are needed: a value that arrives together with an error does not count as an
    // answer.
    if (answered && !error) return AXOutcome::success;
    // Nine tenths leaves room for a call that gives up slightly early: with a timeout of 1000 ms,
    // an unanswered call of 900 ms or more counts as timed out.
    const bool slow = std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(kTimeoutMs * 9 / 10);
    // A quick error can be a missed reply too, recognised by the word "reply" in its message. The
    // message has to be read before the error is freed below.
    const bool noReply = slow || (error && std::strstr(error->message, "reply") != nullptr);
    if (error) g_error_free(error);
    return noReply ? AXOutcome::timedOut : AXOutcome::failure;
}

// Takes ownership of the text and frees it. Null becomes none, while an empty text stays a value,
// so an element with an empty title still has one.
std::optional<std::string> takeString(gchar* text) {
    if (!text) return std::nullopt;
    std::string value(text);
    g_free(text);
    return value;
}

bool hasState(AtspiAccessible* object, AtspiStateType state) {
    AtspiStateSet* set = atspi_accessible_get_state_set(object);
    // A missing state set reads as the state being absent; callers cannot tell the two apart.
    if (!set) return false;
    const bool contains = atspi_state_set_contains(set, state);
    g_object_unref(set);
    return contains;
}

// Holds exactly one reference to its object for its whole life. The constructor adds none, so
// whoever passes a reference in must not release it afterwards.
class AtspiElement final : public AccessibilityElement {
public:
    explicit AtspiElement(AtspiAccessible* object) : object_(object) {}  // takes the reference
    ~AtspiElement() override { g_object_unref(object_); }

    AXReply<std::optional<std::string>> stringAttribute(std::string_view name) const override {
        AXReply<std::optional<std::string>> reply;
        if (name == "AXRole") {
            AtspiRole role = ATSPI_ROLE_INVALID;
            // An invalid role counts as no answer, so it ends as a failure or a timeout and not as
            // a generic group.
            reply.outcome = timed([&](GError** e) { role = atspi_accessible_get_role(object_, e); return role != ATSPI_ROLE_INVALID; });
            if (reply.ok()) {
                // The state is asked for only once the role is known, because it costs a further
                // call and serves only to tell a text area from a text field.
                reply.value = AtspiAccessibilityTree::roleName(role, hasState(object_, ATSPI_STATE_MULTI_LINE));
            }
        } else if (name == "AXTitle") {
            reply.outcome = timed([&](GError** e) { reply.value = takeString(atspi_accessible_get_name(object_, e)); return reply.value.has_value(); });
        } else if (name == "AXDescription") {
            reply.outcome =
                timed([&](GError** e) { reply.value = takeString(atspi_accessible_get_description(object_, e)); return reply.value.has_value(); });
        } else if (name == "AXIdentifier") {
            reply.outcome =
                timed([&](GError** e) { reply.value = takeString(atspi_accessible_get_accessible_id(object_, e)); return reply.value.has_value(); });
        } else if (name == "AXValue") {
            // The extra reference keeps the object alive during the call and is released right
            // after it. The range from 0 to -1 asks for the whole text.
            AtspiText* text = ATSPI_TEXT(g_object_ref(object_));  // no text interface: an error reply
            reply.outcome = timed([&](GError** e) { reply.value = takeString(atspi_text_get_text(text, 0, -1, e)); return reply.value.has_value(); });
            g_object_unref(text);
        }
        // "AXHelp" and every other name: no such attribute.
        if (reply.ok() && !reply.value) reply.outcome = AXOutcome::failure;
        return reply;
    }

    AXReply<std::vector<AccessibilityElementPtr>> children() const override {
        AXReply<std::vector<AccessibilityElementPtr>> reply;
        gint count = 0;
        // A negative count is how the call signals an error; zero is a valid answer and gives an
        // empty list.
        reply.outcome = timed([&](GError** e) { count = atspi_accessible_get_child_count(object_, e); return count >= 0; });
        if (!reply.ok()) return reply;
        for (gint i = 0; i < count; ++i) {
            AtspiAccessible* child = nullptr;
            reply.outcome = timed([&](GError** e) { child = atspi_accessible_get_child_at_index(object_, i, e); return child != nullptr; });
            // A timeout gives up the whole list, so a caller does not take a part of the children
            // for all of them, and does not wait out the timeout again for each remaining child.
            // Other failures only leave out the one child.
            if (reply.outcome == AXOutcome::timedOut) {
                if (child) g_object_unref(child);
                reply.value.clear();
                return reply;
            }
            // The new element takes over the child's reference, so there is no release here.
            if (child) reply.value.push_back(std::make_shared<AtspiElement>(child));
        }
        // The variable still holds the result of the last child. With three children of which the
        // third fails, the reply is a success with two.
        reply.outcome = AXOutcome::success;
        return reply;
    }

    AXReply<AccessibilityElementPtr> focusedWindow() const override {
        AXReply<AccessibilityElementPtr> reply;
        auto windows = children();
        // A timeout while listing the windows is passed on unchanged; having windows but no active
        // one is reported as a failure below.
        reply.outcome = windows.outcome;
        if (!windows.ok()) return reply;
        for (auto& window : windows.value) {
            // The cast holds because children() creates no other kind of element.
            if (hasState(static_cast<AtspiElement&>(*window).object_, ATSPI_STATE_ACTIVE)) {
                reply.value = window;
                return reply;
            }
        }
        reply.outcome = AXOutcome::failure;
        return reply;
    }

    AXReply<bool> isValueSettable() const override {
        AXReply<bool> reply;
        AtspiRole role = ATSPI_ROLE_INVALID;
        reply.outcome = timed([&](GError** e) { role = atspi_accessible_get_role(object_, e); return role != ATSPI_ROLE_INVALID; });
        if (!reply.ok()) return reply;
        // Password fields call themselves editable; what they hold is not ours to clear.
        if (role == ATSPI_ROLE_PASSWORD_TEXT) return reply;
        AtspiEditableText* editable = atspi_accessible_get_editable_text_iface(object_);
        // Only the presence of the interface matters. The pointer is tested again in the next line
        // but no longer used to reach the object.
        if (editable) g_object_unref(editable);
        // All three must hold: the element offers the editing interface, says it is editable, and
        // does not also say it is read-only.
        reply.value = editable && hasState(object_, ATSPI_STATE_EDITABLE) && !hasState(object_, ATSPI_STATE_READ_ONLY);
        return reply;
    }

    AXOutcome setValue(std::string_view value) override {
        AtspiEditableText* editable = ATSPI_EDITABLE_TEXT(g_object_ref(object_));
        // A string_view need not end in a null character, which the C call requires, so the text
        // is copied first.
        const std::string text(value);
        gboolean done = FALSE;
        AXOutcome outcome =
            timed([&](GError** e) { done = atspi_editable_text_set_text_contents(editable, text.c_str(), e); return done != FALSE; });
        g_object_unref(editable);
        if (outcome == AXOutcome::success && !done) outcome = AXOutcome::failure;
        return outcome;
    }

    AXOutcome press() override {
        // Asked directly rather than through the interface check, which hides a
        // missed reply: an element without actions answers with an error at once.
        AtspiAction* action = ATSPI_ACTION(g_object_ref(object_));
        gint count = 0;
        // An element without actions gives a count of 0, which is a failure here and skips both
        // the loop and the action.
        AXOutcome outcome = timed([&](GError** e) { count = atspi_action_get_n_actions(action, e); return count > 0; });
        gint chosen = -1;
        // Stops at the first matching name, and also at the first name that cannot be read, in
        // which case nothing is pressed at all.
        for (gint i = 0; outcome == AXOutcome::success && i < count && chosen < 0; ++i) {
            std::optional<std::string> name;
            outcome = timed([&](GError** e) { name = takeString(atspi_action_get_action_name(action, i, e)); return name.has_value(); });
            if (name && (g_ascii_strcasecmp(name->c_str(), "press") == 0 ||
                         g_ascii_strcasecmp(name->c_str(), "click") == 0)) {
                chosen = i;
            }
        }
        if (outcome == AXOutcome::success) {
            // With no action called press or click the first one is used: for the names "open" and
            // "menu" that is index 0.
            if (chosen < 0) chosen = count > 0 ? 0 : -1;
            gboolean done = FALSE;
            if (chosen >= 0) outcome = timed([&](GError** e) { done = atspi_action_do_action(action, chosen, e); return done != FALSE; });
            if (outcome == AXOutcome::success && !done) outcome = AXOutcome::failure;
        }
        g_object_unref(action);
        return outcome;
    }

    std::optional<std::int64_t> processIdentifier() const override {
        guint pid = 0;
        // Zero and the largest guint, which is what -1 turns into, both mean that there is no
        // process id.
        if (timed([&](GError** e) { pid = atspi_accessible_get_process_id(object_, e); return pid != 0 && pid != G_MAXUINT; }) != AXOutcome::success ||
            pid == 0) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(pid);
    }

    AtspiAccessible* object() const { return object_; }

private:
    AtspiAccessible* object_;
};

// One call to the accessibility bus launcher; null, with the error, when it fails.
GVariant* callLauncher(GDBusConnection* bus, const char* interface, const char* method, GVariant* parameters,
                       const char* replyType, GError** error) {
    // The parameters arrive as a floating reference that this call takes over, so callers do not
    // release them. The reply has to match the given type, which lets callers unpack it without
    // checking its shape.
    return g_dbus_connection_call_sync(bus, "org.a11y.Bus", "/org/a11y/bus", interface, method, parameters,
                                       G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NONE, kLauncherTimeoutMs, nullptr,
                                       error);
}

// Depth-first search for the element holding the keyboard focus.
AXOutcome findFocused(AtspiAccessible* object, int depth, int& budget, AtspiAccessible** found) {
    // Failure here means "not in this branch" and lets the search go on elsewhere. The budget is
    // shared by the whole recursion: starting from 4000, the 4000th element brings it to 0 and is
    // still examined, the next one is refused.
    if (depth > kFocusSearchDepth || --budget < 0) return AXOutcome::failure;
    // An object at depth 0 is not tested itself, only its descendants. What is found gets a
    // reference of its own, because the caller releases each child after looking into it.
    if (depth > 0 && hasState(object, ATSPI_STATE_FOCUSED)) {
        *found = static_cast<AtspiAccessible*>(g_object_ref(object));
        return AXOutcome::success;
    }
    gint count = 0;
    const AXOutcome counted = timed([&](GError** e) { count = atspi_accessible_get_child_count(object, e); return count >= 0; });
    // If the children cannot be counted the branch is given up; the level above treats a plain
    // failure as nothing found and a timeout as the end of the search.
    if (counted != AXOutcome::success) return counted;
    for (gint i = 0; i < count; ++i) {
        AtspiAccessible* child = nullptr;
        const AXOutcome got = timed([&](GError** e) { child = atspi_accessible_get_child_at_index(object, i, e); return child != nullptr; });
        if (got == AXOutcome::timedOut) {
            if (child) g_object_unref(child);
            return got;
        }
        if (!child) continue;
        const AXOutcome inner = findFocused(child, depth + 1, budget, found);
        g_object_unref(child);
        // Both success and a timeout travel straight up to the first caller; only a failure moves
        // on to the next sibling.
        if (inner != AXOutcome::failure) return inner;
    }
    return AXOutcome::failure;
}

}  // namespace

AtspiAccessibilityTree::AtspiAccessibilityTree() = default;

AtspiAccessibilityTree::~AtspiAccessibilityTree() {
    // libatspi is shut down only if this object got as far as starting it.
    if (started_) atspi_exit();
    if (session_) g_object_unref(session_);
}

// Returns a connection that stays owned by this object, so callers must not release it. A closed
// one is replaced on the next call, and after a failed attempt the result is null and the next
// call tries again.
GDBusConnection* AtspiAccessibilityTree::sessionBus() {
    if (session_ && g_dbus_connection_is_closed(session_)) {
        g_object_unref(session_);
        session_ = nullptr;
    }
    if (session_) return session_;
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (address) {
        // Not the shared connection: that one ends the process when the bus goes away.
        session_ = g_dbus_connection_new_for_address_sync(
            address,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        g_free(address);
    }
    if (error) g_error_free(error);
    return session_;
}

// Success is remembered, and so is a failed initialisation. An unreachable bus is not, so a later
// call can still succeed once the bus has appeared.
bool AtspiAccessibilityTree::started() {
    if (started_) return true;
    if (startFailed_) return false;
    // libatspi finds its bus through AT_SPI_BUS_ADDRESS or the launcher; ask the
    // launcher first, so it never starts without one.
    const char* given = std::getenv("AT_SPI_BUS_ADDRESS");
    // A variable that is set but empty does not count, and the launcher is asked instead.
    bool reachable = given && *given;
    if (!reachable) {
        GDBusConnection* bus = sessionBus();
        GError* error = nullptr;
        GVariant* reply = bus ? callLauncher(bus, "org.a11y.Bus", "GetAddress", nullptr, "(s)", &error) : nullptr;
        if (reply) {
            const gchar* address = nullptr;
            // The "&" borrows the text from the reply instead of copying it, so it has to be
            // examined before the reply is released.
            g_variant_get(reply, "(&s)", &address);
            reachable = address && *address;
            g_variant_unref(reply);
        }
        if (error) g_error_free(error);
    }
    if (!reachable) return false;
    const int result = atspi_init();  // 1: already started by another owner in this process
    if (result != 0 && result != 1) {
        startFailed_ = true;
        return false;
    }
    // The first value limits ordinary calls, the second the longer grace libatspi gives
    // applications that have just started. Making them equal holds each call to the limit that
    // timed() measures against.
    atspi_set_timeout(kTimeoutMs, kTimeoutMs);
    started_ = true;
    return true;
}

DesktopAccessibility AtspiAccessibilityTree::desktopAccessibility() {
    GDBusConnection* bus = sessionBus();
    if (!bus) return DesktopAccessibility::unreachable;
    GError* error = nullptr;
    GVariant* reply = callLauncher(bus, "org.freedesktop.DBus.Properties", "Get",
                                   g_variant_new("(ss)", "org.a11y.Status", "IsEnabled"), "(v)", &error);
    if (!reply) {
        g_error_free(error);
        // Kept apart from "off", which needs an answer from the launcher.
        return DesktopAccessibility::unreachable;
    }
    GVariant* value = nullptr;
    // Unpacking the variant yields a new reference, so the value and the reply are each released
    // below.
    g_variant_get(reply, "(v)", &value);
    // The type is checked before the boolean is read, so a value of another type counts as off.
    const bool on = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
    g_variant_unref(value);
    g_variant_unref(reply);
    return on ? DesktopAccessibility::on : DesktopAccessibility::off;
}

Status AtspiAccessibilityTree::enableDesktopAccessibility() {
    GDBusConnection* bus = sessionBus();
    if (!bus) return Status::failure(kNoAccessibilityBus);
    GError* error = nullptr;
    GVariant* reply =
        callLauncher(bus, "org.freedesktop.DBus.Properties", "Set",
                     g_variant_new("(ssv)", "org.a11y.Status", "IsEnabled", g_variant_new_boolean(TRUE)), "()", &error);
    if (reply) {
        g_variant_unref(reply);
        return Status::success();
    }
    // These errors mean that the launcher is not there, could not be started or did not answer,
    // and lead to the advice to install it. Other errors are shown with the bus's own message.
    const bool absent = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
                        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
                        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY) ||
                        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SPAWN_EXEC_FAILED) ||
                        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SPAWN_CHILD_EXITED) ||
                        g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT);
    // Removes the technical error name in front of the message, so it has to happen before the
    // message is copied into the status.
    g_dbus_error_strip_remote_error(error);
    Status status =
        Status::failure(absent ? std::string(kNoAccessibilityBus)
                               : std::string("Desktop accessibility could not be turned on: ") + error->message);
    g_error_free(error);
    return status;
}

// The results are string literals, so the pointer stays valid. The multi-line flag matters only
// for the entry, password and text roles, and a role not listed becomes a plain group.
const char* AtspiAccessibilityTree::roleName(int role, bool multiLine) {
    switch (role) {
    case ATSPI_ROLE_PUSH_BUTTON: return "AXButton";
    case ATSPI_ROLE_TOGGLE_BUTTON: return "AXCheckBox";
    case ATSPI_ROLE_CHECK_BOX: return "AXCheckBox";
    case ATSPI_ROLE_RADIO_BUTTON: return "AXRadioButton";
    case ATSPI_ROLE_ENTRY:
    case ATSPI_ROLE_PASSWORD_TEXT: return multiLine ? "AXTextArea" : "AXTextField";
    case ATSPI_ROLE_TEXT: return multiLine ? "AXTextArea" : "AXTextField";
    case ATSPI_ROLE_COMBO_BOX: return "AXComboBox";
    case ATSPI_ROLE_LABEL:
    case ATSPI_ROLE_STATIC: return "AXStaticText";
    case ATSPI_ROLE_FRAME:
    case ATSPI_ROLE_WINDOW:
    case ATSPI_ROLE_DIALOG: return "AXWindow";
    case ATSPI_ROLE_APPLICATION: return "AXApplication";
    case ATSPI_ROLE_MENU_ITEM: return "AXMenuItem";
    case ATSPI_ROLE_LINK: return "AXLink";
    default: return "AXGroup";
    }
}

AccessibilityElementPtr AtspiAccessibilityTree::application(std::int64_t processIdentifier) {
    // The process id is checked before anything is started. Rejecting zero also matters below,
    // where 0 stands for an application whose process id could not be read.
    if (processIdentifier <= 0 || !started()) return nullptr;
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (!desktop) return nullptr;
    AccessibilityElementPtr result;
    gint count = 0;
    if (timed([&](GError** e) { count = atspi_accessible_get_child_count(desktop, e); return count >= 0; }) == AXOutcome::success) {
        for (gint i = 0; i < count && !result; ++i) {
            AtspiAccessible* app = nullptr;
            // The outcome is ignored on purpose: an application that does not answer is passed
            // over, and the search goes on with the next.
            timed([&](GError** e) { app = atspi_accessible_get_child_at_index(desktop, i, e); return app != nullptr; });
            if (!app) continue;
            guint pid = 0;
            timed([&](GError** e) { pid = atspi_accessible_get_process_id(app, e); return pid != 0; });
            if (static_cast<std::int64_t>(pid) == processIdentifier) {
                // On a match the reference moves into the element; otherwise the other branch
                // releases it. The loop then ends, so the first application with that process id
                // wins.
                result = std::make_shared<AtspiElement>(app);
            } else {
                g_object_unref(app);
            }
        }
    }
    g_object_unref(desktop);
    return result;
}

AXReply<AccessibilityElementPtr> AtspiAccessibilityTree::focusedElement() {
    AXReply<AccessibilityElementPtr> reply;
    if (!started()) return reply;
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (!desktop) return reply;
    gint count = 0;
    reply.outcome = timed([&](GError** e) { count = atspi_accessible_get_child_count(desktop, e); return count >= 0; });
    // The focus lives in the active window of some application; search those first.
    for (int pass = 0; pass < 2 && reply.outcome != AXOutcome::timedOut && !reply.value; ++pass) {
        // The first pass looks only into active windows, the second into every window, in case the
        // focused element sits in one that is not marked active. A failed count is negative, so
        // neither pass visits anything.
        for (gint i = 0; i < count && !reply.value; ++i) {
            AtspiAccessible* app = nullptr;
            timed([&](GError** e) { app = atspi_accessible_get_child_at_index(desktop, i, e); return app != nullptr; });
            if (!app) continue;
            gint windows = 0;
            AXOutcome outcome = timed([&](GError** e) { windows = atspi_accessible_get_child_count(app, e); return windows >= 0; });
            // A window that merely fails is skipped and the next one is tried; a timeout ends the
            // loop, since the same application would probably keep the search waiting again.
            for (gint w = 0; outcome != AXOutcome::timedOut && w < windows && !reply.value; ++w) {
                AtspiAccessible* window = nullptr;
                outcome = timed([&](GError** e) { window = atspi_accessible_get_child_at_index(app, w, e); return window != nullptr; });
                if (!window) continue;
                if (pass == 1 || hasState(window, ATSPI_STATE_ACTIVE)) {
                    int budget = kFocusSearchElements;
                    AtspiAccessible* found = nullptr;
                    // Starting at depth 1 lets the window itself count as the focused element.
                    outcome = findFocused(window, 1, budget, &found);
                    // Passes on the reference that the search added, which keeps the element alive
                    // after its window and application are released.
                    if (found) reply.value = std::make_shared<AtspiElement>(found);
                }
                g_object_unref(window);
            }
            g_object_unref(app);
            // Reached after the application has been released, so leaving the loop leaks nothing.
            // The recorded timeout also prevents the second pass.
            if (outcome == AXOutcome::timedOut) {
                reply.outcome = AXOutcome::timedOut;
                break;
            }
        }
    }
    g_object_unref(desktop);
    // Until here the outcome tells only how the counting or a timeout went; this turns it into the
    // result of the search, and a finished search without a focused element is a failure.
    if (reply.value) {
        reply.outcome = AXOutcome::success;
    } else if (reply.outcome != AXOutcome::timedOut) {
        reply.outcome = AXOutcome::failure;
    }
    return reply;
}

}  // namespace jh::x11
