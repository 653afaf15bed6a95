#pragma once

// Keeps the layout viewer's background renders off for as long as it lives.
// Taken around whatever may change a layout in place or release one (a
// flow run, a reset, an item's buttons and menu, undo and redo): the first
// hold calls off and waits for every render in progress, so no render
// reads a layout while the GUI thread changes it, even while a dialog of
// the action runs its own event loop. Small layouts are still drawn in the
// paint, on the GUI thread; larger ones show their last picture until the
// last hold is given back, and are then drawn afresh.
class LayoutRenderHold {
public:
    LayoutRenderHold();
    ~LayoutRenderHold();
    LayoutRenderHold(const LayoutRenderHold &) = delete;
    LayoutRenderHold &operator=(const LayoutRenderHold &) = delete;
};
