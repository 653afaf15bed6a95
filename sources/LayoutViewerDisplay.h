#pragma once

struct Layout;

// Puts `layout` on show, fitted, in the main window's layout viewer, opens the
// viewer's dock if it is hidden and asks for a repaint. The viewer does not
// own the layout: whoever releases it later clears the viewer first. Without
// a main window (or a viewer) nothing happens.
void ShowLayoutInViewer(Layout *layout);
