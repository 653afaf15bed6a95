/*
 * Pairs a counted rendering pause with scope.
 */
#include "LayoutRenderHold.h"

#include "LayoutViewer.h"

LayoutRenderHold::LayoutRenderHold()
{
    LayoutViewer::HoldRendering();
}

LayoutRenderHold::~LayoutRenderHold()
{
    // Nested holds: going from 2 to 1 redraws nothing.
    LayoutViewer::ResumeRendering();
}
