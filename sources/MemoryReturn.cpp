#include "MemoryReturn.h"

#include "LayoutViewer.h"

#include <QTimer>

// Exported by the executable's allocator set-up (cmake/AllocatorSetup.cpp)
// where it can give memory back; absent in the sanitizer build.
extern "C" __attribute__((weak)) void QuenloReturnFreeMemory();

namespace {

bool pending = false;
bool posted = false;
int returns = 0;

} // namespace

void MemoryReturn::LayoutReleased()
{
    pending = true;
    if (LayoutViewer::RenderingHeld() || posted)
        return;
    posted = true;
    QTimer::singleShot(0, [] {
        posted = false;
        if (!LayoutViewer::RenderingHeld())
            ActionEnded();
    });
}

void MemoryReturn::ActionEnded()
{
    if (!pending)
        return;
    pending = false;
    ++returns;
    // Without an allocator that can give memory back (the sanitizer build,
    // the tests) the render threads are not woken for nothing.
    if (!QuenloReturnFreeMemory)
        return;
    GiveBackOnThisThread();
    LayoutViewer::GiveBackRenderMemory();
}

void MemoryReturn::GiveBackOnThisThread()
{
    if (QuenloReturnFreeMemory)
        QuenloReturnFreeMemory();
}

int MemoryReturn::Returns()
{
    return returns;
}
