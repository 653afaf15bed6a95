/*
 * Scopes a nestable hold on rendering, counted in LayoutViewer.
 */
#include "LayoutRenderHold.h"

#include "LayoutViewer.h"
#include "MemoryReturn.h"

LayoutRenderHold::LayoutRenderHold()
{
    LayoutViewer::HoldRendering();
}

LayoutRenderHold::~LayoutRenderHold()
{
    LayoutViewer::ResumeRendering();
    // Tested after the decrement, so inner holds skip this.
    if (!LayoutViewer::RenderingHeld())
        MemoryReturn::ActionEnded();
}
