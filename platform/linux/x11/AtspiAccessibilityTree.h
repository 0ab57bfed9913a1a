#pragma once
// Other applications' accessibility trees through AT-SPI2 (libatspi), spoken in
// the automation's terms: a push button is an "AXButton"; "AXTitle",
// "AXDescription" and "AXIdentifier" are the accessible name, description and id;
// "AXHelp" has no counterpart. Password fields report themselves editable, so they
// are refused by their role. Every call gets the port's call timeout.
//
// The desktop's accessibility switch is the accessibility bus launcher's
// org.a11y.Status IsEnabled on the session bus; the launcher keeps it as the user's
// toolkit-accessibility setting. libatspi starts at the first call that finds the
// accessibility bus answering: started without one, it could never reach one later,
// and its first call would abort the process.
//
// libatspi keeps one connection per process: construct at most one at a time, on
// the main thread, after DISPLAY and the session bus are set.

#include "platform/AccessibilityTree.h"

struct _GDBusConnection;

namespace jh::x11 {

class AtspiAccessibilityTree final : public AccessibilityTree {
public:
    AtspiAccessibilityTree();
    ~AtspiAccessibilityTree() override;
    AtspiAccessibilityTree(const AtspiAccessibilityTree&) = delete;
    AtspiAccessibilityTree& operator=(const AtspiAccessibilityTree&) = delete;

    AccessibilityElementPtr application(std::int64_t processIdentifier) override;
    AXReply<AccessibilityElementPtr> focusedElement() override;
    DesktopAccessibility desktopAccessibility() override;
    Status enableDesktopAccessibility() override;

    // The element an AT-SPI role stands for ("AXButton", "AXTextField", ...).
    static const char* roleName(int atspiRole, bool multiLine);

private:
    // Whether libatspi is started, starting it when the accessibility bus answers.
    bool started();
    // Our own connection to the session bus; null when there is none.
    _GDBusConnection* sessionBus();

    _GDBusConnection* session_ = nullptr;
    bool started_ = false;
    bool startFailed_ = false;  // libatspi ran without reaching its bus: it never will in this process
};

}  // namespace jh::x11
