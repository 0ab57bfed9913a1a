#pragma once
// Every X header the X11 backends use, in one place: Xlib defines `Status` as a
// macro, which would hide our own jh::Status, so it is undone once they are all in.

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>

#undef Status
