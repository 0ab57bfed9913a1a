#pragma once
// A scripted accessibility tree. A test builds elements with their attributes and
// children, registers application elements by process id, names the focused
// element, and can make an element hang (every call on it times out) or refuse a
// press or a write. Calls are counted so a test can see where a walk stopped.
// The desktop's accessibility switch starts on; with no bus reachable no
// application and no focus can be found.

#include "platform/AccessibilityTree.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace jh {

class SimAccessibilityElement : public AccessibilityElement {
public:
    explicit SimAccessibilityElement(std::int64_t processIdentifier = 0) : pid_(processIdentifier) {}

    // A button with this title (and optional further labels).
    static std::shared_ptr<SimAccessibilityElement> button(std::string title, std::int64_t processIdentifier = 0);

    AXReply<std::optional<std::string>> stringAttribute(std::string_view name) const override;
    AXReply<std::vector<AccessibilityElementPtr>> children() const override;
    AXReply<AccessibilityElementPtr> focusedWindow() const override;
    AXReply<bool> isValueSettable() const override;
    AXOutcome setValue(std::string_view value) override;
    AXOutcome press() override;
    std::optional<std::int64_t> processIdentifier() const override { return pid_; }

    // --- scripting
    SimAccessibilityElement& set(std::string name, std::string value);
    // The attribute exists but holds no string (a number, say).
    SimAccessibilityElement& setNonString(std::string name);
    SimAccessibilityElement& addChild(std::shared_ptr<SimAccessibilityElement> child);
    void setFocusedWindow(std::shared_ptr<SimAccessibilityElement> window) { focusedWindow_ = std::move(window); }
    void setValueSettable(std::optional<bool> settable) { settable_ = settable; }
    void setHung(bool hung) { hung_ = hung; }
    void setPressOutcome(AXOutcome outcome) { pressOutcome_ = outcome; }
    void setWriteOutcome(AXOutcome outcome) { writeOutcome_ = outcome; }
    void setProcessIdentifier(std::optional<std::int64_t> pid) { pid_ = pid; }

    // --- reading back
    int presses() const { return presses_; }
    int calls() const { return calls_; }
    const std::vector<std::string>& writes() const { return writes_; }

private:
    bool countCall() const;  // false when hung

    std::map<std::string, std::optional<std::string>, std::less<>> attributes_;
    std::vector<AccessibilityElementPtr> children_;
    std::shared_ptr<SimAccessibilityElement> focusedWindow_;
    std::optional<bool> settable_;  // none: the query fails
    bool hung_ = false;
    AXOutcome pressOutcome_ = AXOutcome::success;
    AXOutcome writeOutcome_ = AXOutcome::success;
    std::optional<std::int64_t> pid_;
    mutable int calls_ = 0;
    int presses_ = 0;
    std::vector<std::string> writes_;
};

class SimAccessibilityTree : public AccessibilityTree {
public:
    AccessibilityElementPtr application(std::int64_t processIdentifier) override;
    AXReply<AccessibilityElementPtr> focusedElement() override;
    DesktopAccessibility desktopAccessibility() override { return desktop_; }
    Status enableDesktopAccessibility() override;

    void addApplication(std::int64_t processIdentifier, std::shared_ptr<SimAccessibilityElement> element);
    // None: nothing has focus. `outcome` scripts a failing or hung query.
    void setFocusedElement(std::shared_ptr<SimAccessibilityElement> element, AXOutcome outcome = AXOutcome::success);
    void setDesktopAccessibility(DesktopAccessibility state) { desktop_ = state; }
    // The next enabling request fails with this reason and leaves the switch alone.
    void refuseEnabling(std::string reason) { refusal_ = std::move(reason); }
    int enableRequests() const { return enableRequests_; }

private:
    std::map<std::int64_t, std::shared_ptr<SimAccessibilityElement>> applications_;
    std::shared_ptr<SimAccessibilityElement> focused_;
    AXOutcome focusedOutcome_ = AXOutcome::success;
    DesktopAccessibility desktop_ = DesktopAccessibility::on;
    std::optional<std::string> refusal_;
    int enableRequests_ = 0;
};

}  // namespace jh
