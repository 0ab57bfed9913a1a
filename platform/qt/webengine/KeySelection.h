#pragma once
// Whether the page's windows take the keyboard. X gives a key to the deepest window
// under the pointer inside the focus window that selects key events, else to the
// nearest ancestor that does: with none of the page's windows selecting them, a key
// pressed while the pointer rests on the page goes on to the program's window that
// holds the page, and so to the control that has the program's focus.

namespace jh::qt {

// Selects key events (KeyPress, KeyRelease) on the X window `window` and every window
// below it, or stops selecting them, on this process's own connection to the display
// (a window's event mask is its connection's); their other events are left as they
// are. False without an X connection.
bool selectKeyEvents(unsigned long window, bool selected);

}  // namespace jh::qt
