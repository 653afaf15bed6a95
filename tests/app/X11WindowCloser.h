#pragma once

// Asks the top-level X11 windows titled `title` on the current display to
// close, as a window manager's close button does. Returns how many windows
// were asked; 0 also when there is no display.
int CloseX11Windows(const char *title);
