#pragma once

// Gives the memory of released layouts back to the system, once per user
// action rather than once per layout: a reset, a run, a delete, New Flow or
// Open may release many layouts, and each return walks the whole heap. The
// program's allocator holds freed pages otherwise, so after a large layout
// goes the program would keep its size on an empty canvas.
//
// A release within an action (while a LayoutRenderHold is taken) is given
// back when the last hold goes; one outside any hold once the event loop
// runs again, after the code that released it has deleted the records.
class MemoryReturn {
public:
    // A layout is about to be deleted. GUI thread only.
    static void LayoutReleased();
    // The last hold of an action was given back. GUI thread only.
    static void ActionEnded();
    // Gives the free memory of the calling thread's heap back to the
    // system, where the allocator can.
    static void GiveBackOnThisThread();
    // How often memory was given back (whether or not the allocator can):
    // for tests.
    static int Returns();
};
