// OutlineDrawer: the hand-over of placed cells to a second thread.

#include "OutlineDrawer.h"

#include "DrawnSet.h"
#include "Layout.h"
#include "LayoutPaintCache.h"
#include "LayoutPaintThread.h"
#include "SlantedLinePixels.h"
#include "DrawnExtent.h"
#include "ExtentTable.h"
#include "LitPixels.h"
#include "OutlineBatch.h"
#include "PaintArithmetic.h"
#include "PixelCodes.h"
#include "PlacedTransform.h"
#include <QImage>
#include <QLine>
#include <QPainter>
#include <QRect>
#include <QVector>
#include <immintrin.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <functional>
#include <memory>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace painter {

// Shares the drawing of placed cells between two threads. Defer gathers cells into chunks and
// HandOver queues them under handover.mutex; DrawChunks sorts a chunk once, cuts it into slices
// and draws them. The second thread has its own pixel map and batch, held here, so the drawing
// itself runs without the lock. RunDeferred has to follow the last Defer: it queues the remainder,
// helps to draw, waits, and merges the second results into the first. Split instead runs two given
// halves and merges in the same way.
struct SideDrawer {
    SideDrawer(const LitPixels &like, const LayoutViewFit &fit, const LayoutView &view, int width, size_t fullWork,
               PaintMemory &memory)
        : lit(like.Width(), like.Height(), like.Device(), &memory.spareMasks), batch(nullptr, Qt::white, &lit),
          drawer(fit, view, width, fullWork, memory, batch, true)
    {
        drawer.Reserve();
    }
    // The order matters: batch takes the address of lit and drawer takes batch, so each is built
    // after what it uses and destroyed before it.
    LitPixels lit;
    OutlineBatch batch;
    OutlineDrawer drawer;
};

// Out of line, where the second thread's drawers are known: a constructor
// that fails part-way releases them.
OutlineDrawer::OutlineDrawer(const LayoutViewFit &fit, const LayoutView &view, int width, size_t fullWork,
                             PaintMemory &memory, OutlineBatch &batch, bool side)
    : minX(fit.minX), minY(fit.minY), width(width), fullWork(fullWork), fit(fit), view(view), batch(batch),
      memory(memory), extents(memory.extents), leaves(memory.leaves), steps(memory.steps),
      drawnFrom(memory.drawnFrom), drawnExactly(memory.drawnExactly), side(side)
{
    // A side drawer is made in the middle of a paint with the same memory, so it must leave that
    // paint's records alone.
    if (!side) {
        drawnFrom.Clear();
        drawnExactly.Clear();
    }
}

OutlineDrawer::~OutlineDrawer()
{
    // The second thread may still draw chunks of this paint, when it ended
    // early.
    if (handover.started) {
        // Ending comes first, so that a thread waiting in DrawChunks for more parts can leave;
        // Wait would otherwise not return.
        EndHandover();
        LayoutPaintThread::Instance().Wait();
    }
    try {
        handover.chunks.push_back(std::move(deferred));
        ReturnChunks();
    } catch (...) {
        // Only memory can run out: the next paint then takes fresh chunks.
    }
}

// Takes no lock, so the second thread must have finished. Chunks whose storage DrawChunks has
// already moved to the spares have no capacity left and are dropped.
void OutlineDrawer::ReturnChunks()
{
    for (std::vector<DeferredLeaf> &chunk : handover.chunks) {
        chunk.clear();
        if (chunk.capacity() > 0)
            memory.spareChunks.push_back(std::move(chunk));
    }
    handover.chunks.clear();
    // Enough for a zoomed view is kept for the next paint; a fitted view
    // of many cells takes more, which go back.
    if (memory.spareChunks.size() > kKeptChunks)
        memory.spareChunks.resize(kKeptChunks);
}

void OutlineDrawer::RunDeferred()
{
    if (!deferred.empty()) {
        HandOver(std::vector<DeferredLeaf>());
        if (!handover.started)
            StartSecond();
    }
    EndHandover();
    DrawChunks(*this, false);
    const bool started = handover.started;
    if (started)
        LayoutPaintThread::Instance().Wait();
    // Reset so that cells can be deferred again and the destructor finds nothing to wait for.
    handover.started = false;
    handover.ended = false;
    handover.handed = 0;
    ReturnChunks();
    if (!started)
        return;
    batch.Lit()->Merge(second->lit);
    second->batch.AppendTo(batch);
}

// The second drawer is made once and used again. Its sums start at 0, so that Split can add them
// to this drawer's, and its guess starts with an empty extent for the same element.
OutlineDrawer &OutlineDrawer::PrepareSecond()
{
    if (!second)
        second.reset(new SideDrawer(*batch.Lit(), fit, view, width, fullWork, memory));
    OutlineDrawer &other = second->drawer;
    other.shortcuts = shortcuts;
    other.placementsAhead = false;
    other.speculative = speculative;
    other.placementMet = false;
    other.device = device;
    other.deviceKnown = deviceKnown;
    other.work = 0;
    other.followed = 0;
    other.guesses.clear();
    if (speculative)
        other.guesses.push_back(Guess{guesses.back().element, Extent(), {}});
    return other;
}

void OutlineDrawer::Split(const std::function<void(OutlineDrawer &)> &part, const std::function<void()> &own)
{
    OutlineDrawer &other = PrepareSecond();
    // Both halves have to be finished when Run returns, since all that follows reads the second
    // drawer without a lock.
    LayoutPaintThread::Instance().Run([&] { part(other); }, own);
    batch.Lit()->Merge(second->lit);
    second->batch.AppendTo(batch);
    work += other.work;
    followed += other.followed;
    placementMet = placementMet || other.placementMet;
    if (speculative) {
        Guess &mine = guesses.back();
        Guess &theirs = other.guesses.back();
        if (!theirs.extent.empty) {
            mine.extent.Add(theirs.extent.minX, theirs.extent.minY);
            mine.extent.Add(theirs.extent.maxX, theirs.extent.maxY);
        }
        if (!theirs.chains.empty()) {
            if (mine.chains.empty())
                mine.chains.resize(theirs.chains.size());
            // A box of four zeros counts as not filled in and must not replace one found by this
            // half.
            for (size_t i = 0; i < theirs.chains.size(); ++i)
                if (theirs.chains[i].minX != 0 || theirs.chains[i].maxX != 0 || theirs.chains[i].minY != 0
                    || theirs.chains[i].maxY != 0)
                    mine.chains[i] = theirs.chains[i];
        }
    }
}

void OutlineDrawer::Defer(const DeferredLeaf &leaf)
{
    if (deferred.capacity() == 0)
        deferred = SpareChunk();
    deferred.push_back(leaf);
    // The first chunks are small, so that the second thread starts
    // soon.
    const size_t handed = handover.handed;
    // The limit doubles with the chunks handed over: one slice, then 2, 4 and 8, but no more than
    // kDeferredChunk. From the fifth chunk on it is kDeferredChunk.
    if (deferred.size() < (handed < 4 ? std::min(kDeferredChunk, kDeferredSlice << handed) : kDeferredChunk))
        return;
    // SpareChunk locks and releases the mutex before HandOver locks it; one thread cannot hold
    // that mutex twice, so it must not be called under the lock.
    HandOver(SpareChunk());
    if (!handover.started)
        StartSecond();
}

std::vector<DeferredLeaf> OutlineDrawer::SpareChunk()
{
    std::vector<DeferredLeaf> chunk;
    {
        std::lock_guard<std::mutex> lock(handover.mutex);
        chunk = TakeSpare(memory.spareChunks);
    }
    chunk.reserve(kDeferredChunk);
    return chunk;
}

void OutlineDrawer::HandOver(std::vector<DeferredLeaf> &&next)
{
    {
        std::lock_guard<std::mutex> lock(handover.mutex);
        handover.chunks.push_back(std::move(deferred));
        std::vector<DeferredLeaf> &chunk = handover.chunks.back();
        // The part points at the chunk where it is stored, so the container must not move its
        // elements as it grows.
        handover.parts.push_back(ChunkPart{&chunk, false, 0, chunk.size()});
    }
    ++handover.handed;
    handover.ready.notify_one();
    deferred = std::move(next);
}

// With waits false it returns as soon as the queue is empty, even while the other thread still
// sorts a chunk; that thread then draws the new slices itself. With waits true it leaves only once
// the queue is empty and the hand-over has ended.
void OutlineDrawer::DrawChunks(OutlineDrawer &drawer, bool waits)
{
    std::unique_lock<std::mutex> lock(handover.mutex);
    for (;;) {
        if (handover.parts.empty()) {
            if (!waits || handover.ended)
                return;
            handover.ready.wait(lock, [this] { return !handover.parts.empty() || handover.ended; });
            continue;
        }
        ChunkPart part = handover.parts.front();
        handover.parts.pop_front();
        if (!part.sorted) {
            std::vector<uint64_t> order = TakeSpare(memory.spareOrders);
            std::vector<DeferredLeaf> sorted = TakeSpare(memory.spareChunks);
            // The part is out of the queue, so its chunk is this thread's alone and can be sorted
            // without the lock.
            lock.unlock();
            OrderOf(*part.chunk, order);
            // A copy in that order, read from start to end.
            sorted.resize(order.size());
            // The low 16 bits of an entry are the cell's index, which limits a chunk to 65536
            // cells.
            for (size_t i = 0; i < order.size(); ++i)
                sorted[i] = (*part.chunk)[order[i] & 0xffff];
            lock.lock();
            memory.spareOrders.push_back(std::move(order));
            // The chunk as it came is done with.
            part.chunk->clear();
            memory.spareChunks.push_back(std::move(*part.chunk));
            handover.chunks.push_back(std::move(sorted));
            part = ChunkPart{&handover.chunks.back(), true, 0, handover.chunks.back().size()};
            // The slices after the first, in order, ahead of the chunks
            // not yet begun.
            const size_t slices = (part.to + kDeferredSlice - 1) / kDeferredSlice;
            // Pushed from the last to the second, so that they stand in order: 5 cells in slices
            // of 2 give 3 slices, 4 to 5 goes in before 2 to 4, and 0 to 2 is drawn here.
            for (size_t k = slices; k-- > 1;)
                handover.parts.push_front(ChunkPart{part.chunk, true, k * kDeferredSlice,
                                                    std::min(part.to, (k + 1) * kDeferredSlice)});
            part.to = std::min(part.to, kDeferredSlice);
            if (slices > 1)
                handover.ready.notify_one();
        }
        lock.unlock();
        drawer.DrawCells(*part.chunk, part.from, part.to);
        lock.lock();
    }
}

void OutlineDrawer::DrawCells(const std::vector<DeferredLeaf> &chunk, size_t from, size_t to)
{
    for (size_t i = from; i < to && !view.Cancelled(); ++i) {
        // The shapes are fetched four cells ahead, so that two cells later their pointers can be
        // read to fetch the points. A cell with the same shapes as the one before it needs no
        // second fetch.
        if (i + 4 < to)
            __builtin_prefetch(chunk[i + 4].shapes);
        if (i + 2 < to && chunk[i + 2].shapes != chunk[i + 1].shapes)
            PrefetchPoints(*chunk[i + 2].shapes);
        const DeferredLeaf &leaf = chunk[i];
        DrawPackedLeaf(*leaf.shapes, *leaf.extent, leaf.t, leaf.box, leaf.watched, false);
    }
}

void OutlineDrawer::PrefetchPoints(const LeafShapes &shapes)
{
    auto fetch = [](const void *data, size_t bytes) {
        for (size_t at = 0; at < bytes; at += 64)
            __builtin_prefetch(static_cast<const char *>(data) + at);
    };
    fetch(shapes.chainPoints.data(), shapes.chainPoints.size() * sizeof(uint16_t));
    fetch(shapes.rectPoints.data(), shapes.rectPoints.size() * sizeof(uint16_t));
    // There is one bit for each point, so the first 64 bytes cover 512 points.
    __builtin_prefetch(shapes.chainStarts.data());
}

} // namespace painter
