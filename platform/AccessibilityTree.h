#pragma once
// Other applications' user interface as an accessibility tree, in the terms the
// actions are written in: elements with attributes named "AXRole", "AXTitle",
// "AXDescription", "AXHelp", "AXIdentifier", "AXValue", roles such as "AXButton",
// "AXTextField", "AXTextArea", "AXComboBox", and the press action.
//
// Every call goes to another process and may hang there; a backend gives each
// call at most `callTimeout` seconds and then answers `timedOut`. Callers stop
// their whole walk at the first timeout, so a hung application costs one timeout,
// not one per element. Main thread only.
//
// Applications publish their trees only while the desktop's accessibility switch is
// on, and most toolkits read it once, as they start: one started while it was off
// stays out of the tree until it is restarted.

#include "support/Status.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jh {

enum class AXOutcome {
    success,
    failure,   // no such attribute, no value, refused, or the element is gone
    timedOut,  // the application did not answer within the call timeout
};

// The desktop's accessibility switch.
enum class DesktopAccessibility {
    on,
    off,          // applications that start now publish no tree
    unreachable,  // no accessibility bus answers: no session bus, or no accessibility service on it
};

template <typename T>
struct AXReply {
    AXOutcome outcome = AXOutcome::failure;
    T value{};

    bool ok() const { return outcome == AXOutcome::success; }
};

class AccessibilityElement;
using AccessibilityElementPtr = std::shared_ptr<AccessibilityElement>;

class AccessibilityElement {
public:
    virtual ~AccessibilityElement() = default;

    // The attribute's value when it is a string. Success with none when the value
    // exists but is not a string.
    virtual AXReply<std::optional<std::string>> stringAttribute(std::string_view name) const = 0;
    // "AXChildren", in order.
    virtual AXReply<std::vector<AccessibilityElementPtr>> children() const = 0;
    // "AXFocusedWindow" of an application element.
    virtual AXReply<AccessibilityElementPtr> focusedWindow() const = 0;
    // Whether "AXValue" may be written (secure and read-only fields answer no).
    virtual AXReply<bool> isValueSettable() const = 0;
    // Writes "AXValue".
    virtual AXOutcome setValue(std::string_view value) = 0;
    // Performs "AXPress".
    virtual AXOutcome press() = 0;
    // The process that owns the element; none when unknown.
    virtual std::optional<std::int64_t> processIdentifier() const = 0;
};

class AccessibilityTree {
public:
    static constexpr double callTimeout = 0.5;  // seconds, per call

    virtual ~AccessibilityTree() = default;

    // The element of a running application, from its process identifier; null
    // when the process has no accessible application.
    virtual AccessibilityElementPtr application(std::int64_t processIdentifier) = 0;
    // "AXFocusedUIElement" of the whole desktop: the element with keyboard focus.
    virtual AXReply<AccessibilityElementPtr> focusedElement() = 0;

    virtual DesktopAccessibility desktopAccessibility() = 0;
    // Turns the desktop's accessibility switch on. It is the user's own setting and
    // outlasts this run, so only the user's request for access turns it on. Fails,
    // saying why, when there is no accessibility bus or the switch was refused.
    virtual Status enableDesktopAccessibility() = 0;
};

}  // namespace jh
