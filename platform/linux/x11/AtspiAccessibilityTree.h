#pragma once
// Other applications' accessibility trees through AT-SPI2 (libatspi), spoken in
// the automation's terms: a push button is an "AXButton"; "AXTitle",
// "AXDescription" and "AXIdentifier" are the accessible name, description and id;
// "AXHelp" has no counterpart. Password fields report themselves editable, so they
// are refused by their role. Every call gets the port's call timeout.
//
// libatspi keeps one connection per process: construct at most one at a time, on
// the main thread, after DISPLAY and the session bus are set.

#include "platform/AccessibilityTree.h"

namespace jh::x11 {

class AtspiAccessibilityTree final : public AccessibilityTree {
public:
    AtspiAccessibilityTree();
    ~AtspiAccessibilityTree() override;
    AtspiAccessibilityTree(const AtspiAccessibilityTree&) = delete;
    AtspiAccessibilityTree& operator=(const AtspiAccessibilityTree&) = delete;

    AccessibilityElementPtr application(std::int64_t processIdentifier) override;
    AXReply<AccessibilityElementPtr> focusedElement() override;

    // The element an AT-SPI role stands for ("AXButton", "AXTextField", ...).
    static const char* roleName(int atspiRole, bool multiLine);
};

}  // namespace jh::x11
