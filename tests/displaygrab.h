// Tests running side by side share one X display and each shows its windows at the top
// left, so a window of another test may be mapped or raised over this one's at any moment.
// A lookup through the display's stacking (QApplication::widgetAt) holds the display while
// it raises its window, looks and acts: the X server serves no other client until then.
#pragma once

#include <QGuiApplication>

#include <xcb/xcb.h>

class DisplayGrab {
public:
    DisplayGrab()
    {
        if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
            connection = x11->connection();
            xcb_grab_server(connection);
            xcb_flush(connection);
        }
    }
    ~DisplayGrab()
    {
        if (!connection)
            return;
        xcb_ungrab_server(connection);
        xcb_flush(connection);
    }
    DisplayGrab(const DisplayGrab&) = delete;
    DisplayGrab& operator=(const DisplayGrab&) = delete;

private:
    xcb_connection_t* connection = nullptr;
};
