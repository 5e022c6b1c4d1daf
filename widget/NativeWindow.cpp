/*
 * Talks to the X server over Qt's own xcb connection, to put a window on all workspaces and to ask
 * whether the left mouse button is down. Both functions get the connection from one helper, which
 * gives null when Qt does not run on X11: the first then does nothing, the second falls back on
 * the button state Qt keeps. Each query waits for the server's reply.
 */
#include "NativeWindow.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWindow>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {
xcb_connection_t* X11Connection()
{
    const auto* x11 =
        qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 != nullptr ? x11->connection() : nullptr;
}

// xcb allocates replies with malloc and leaves them to the caller, hence free and not delete.
template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

// The 0 asks the server to create a name it does not know yet, so XCB_ATOM_NONE comes back only
// when the request fails.
xcb_atom_t Atom(xcb_connection_t* connection, const char* name)
{
    const Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection,
            xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}
} // namespace

namespace NativeWindow {

void ShowOnAllWorkspaces(QWindow* window)
{
    xcb_connection_t* connection = X11Connection();
    if (connection == nullptr || window == nullptr)
        return;
    // winId creates the native window if there is none yet, so the properties can be set before
    // the first showing.
    const auto id = xcb_window_t(window->winId());
    const xcb_atom_t desktop = Atom(connection, "_NET_WM_DESKTOP");
    const xcb_atom_t state = Atom(connection, "_NET_WM_STATE");
    const xcb_atom_t sticky = Atom(connection, "_NET_WM_STATE_STICKY");
    if (desktop == XCB_ATOM_NONE || state == XCB_ATOM_NONE || sticky == XCB_ATOM_NONE)
        return;
    // 0xFFFFFFFF: all desktops.
    const std::uint32_t all = 0xFFFFFFFF;
    xcb_change_property(
        connection, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32, 1, &all);
    // Qt adds its own states (above) to what it finds here when it maps the
    // window: appended, sticky survives that.
    const Reply<xcb_get_property_reply_t> states(
        xcb_get_property_reply(connection,
            xcb_get_property(connection, 0, id, state, XCB_ATOM_ATOM, 0, 1024), nullptr),
        &std::free);
    // A property that is not set yet answers with format 0; the append below then creates it.
    if (states && states->format == 32) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(states.get()));
        for (std::uint32_t i = 0; i < states->value_len; ++i)
            if (atoms[i] == sticky) {
                xcb_flush(connection);
                return;
            }
    }
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, id, state, XCB_ATOM_ATOM, 32, 1, &sticky);
    // xcb buffers requests, and no reply is awaited after the append that would send it.
    xcb_flush(connection);
}

bool LeftButtonHeld()
{
    xcb_connection_t* connection = X11Connection();
    if (connection == nullptr)
        return QGuiApplication::mouseButtons().testFlag(Qt::LeftButton);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (screen == nullptr)
        return false;
    const Reply<xcb_query_pointer_reply_t> pointer(
        xcb_query_pointer_reply(connection, xcb_query_pointer(connection, screen->root), nullptr),
        &std::free);
    // The mask is the server's state at the time of the query, whatever events Qt has handled; a
    // failed query counts as not held.
    return pointer && (pointer->mask & XCB_BUTTON_MASK_1) != 0;
}

} // namespace NativeWindow
