#pragma once

#include <memory>

struct Layout;

// What paints of one layout work out that does not depend on the view: the
// extents of its elements and compact copies of the shapes of placed
// elements. Handed to PaintLayout with every paint of the same layout, it
// lets zoom and pan steps skip that work. It belongs to one layout at a
// time: a paint of another layout starts it afresh, and whoever changes or
// releases the layout must Clear() it first, since it keeps pointers into
// the layout. One paint at a time may use it.
class LayoutPaintCache {
public:
    void Clear()
    {
        layout = nullptr;
        content.reset();
    }

    // The painter's own state, for PaintLayout only.
    const Layout *layout = nullptr;
    std::shared_ptr<void> content;
};
