/*
 * Walks the window tree below a given X window and rewrites this connection's event mask on each
 * window it can query, adding or removing the key bits. It shares Qt's own xcb connection, because
 * masks belong to a connection and another one could not change Qt's.
 */
#include "platform/qt/webengine/KeySelection.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <vector>

namespace jh::qt {

bool selectKeyEvents(unsigned long window, bool selected) {
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection || window == 0) return false;
    constexpr std::uint32_t keys = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE;
    // Windows still to visit; a list instead of recursion, so depth costs no stack.
    std::vector<xcb_window_t> left{static_cast<xcb_window_t>(window)};
    while (!left.empty()) {
        const xcb_window_t at = left.back();
        left.pop_back();
        if (xcb_get_window_attributes_reply_t* attributes =
                xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, at), nullptr)) {
            const std::uint32_t mask = attributes->your_event_mask;
            // Only windows this connection listens to at all (Qt's own) take keys again.
            const std::uint32_t wanted = selected ? (mask != 0 ? mask | keys : 0) : mask & ~keys;
            // The request replaces the whole mask, so `wanted` carries the other bits along.
            if (wanted != mask) xcb_change_window_attributes(connection, at, XCB_CW_EVENT_MASK, &wanted);
            std::free(attributes);
        }
        if (xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, at), nullptr)) {
            const xcb_window_t* children = xcb_query_tree_children(tree);
            left.insert(left.end(), children, children + xcb_query_tree_children_length(tree));
            std::free(tree);
        }
    }
    // The changes are only queued until flushed.
    xcb_flush(connection);
    return true;
}

}  // namespace jh::qt
