/*
 * Goes through the direct children of the default root window and sends those whose stored name
 * equals the title a WM_DELETE_WINDOW message. It is only a request, so the program owning the
 * window decides whether to close.
 */
#include "X11WindowCloser.h"

#include <X11/Xlib.h>
#include <cstring>

int CloseX11Windows(const char *title)
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return 0;
    Window root = DefaultRootWindow(display), rootReturn, parent, *children = nullptr;
    unsigned count = 0;
    int asked = 0;
    if (XQueryTree(display, root, &rootReturn, &parent, &children, &count)) {
        const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
        const Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
        for (unsigned i = 0; i < count; ++i) {
            char *name = nullptr;
            if (XFetchName(display, children[i], &name) && name && std::strcmp(name, title) == 0) {
                XEvent event;
                std::memset(&event, 0, sizeof event);
                event.xclient.type = ClientMessage;
                event.xclient.window = children[i];
                event.xclient.message_type = protocols;
                event.xclient.format = 32;
                event.xclient.data.l[0] = static_cast<long>(deleteWindow);
                event.xclient.data.l[1] = CurrentTime;
                XSendEvent(display, children[i], False, NoEventMask, &event);
                ++asked;
            }
            if (name)
                XFree(name);
        }
        // XQueryTree hands over a list that the caller must free, and it is null when the root has
        // no children.
        if (children)
            XFree(children);
    }
    // Closing the connection also sends what is still queued, so the events need no separate
    // flush.
    XCloseDisplay(display);
    return asked;
}
