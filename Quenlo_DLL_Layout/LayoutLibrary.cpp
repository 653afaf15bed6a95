// The exports of the layout library. They take and fill layouts that
// the caller owns; failures show only in the results, never as messages or
// exceptions (nothing may unwind into the caller).

#include "GDSIIASCIIReader.h"
#include "GDSIIBinaryReader.h"
#include "GDSIIBinaryWriter.h"
#include "Layout.h"
#include "LayerOperations.h"
#include "LayoutGeometry.h"
#include "LayoutOperations.h"
#include "MSKReader.h"
#include "ReadFailure.h"
#include "WideText.h"

#include <memory>

#define QUENLO_LAYOUT_EXPORT extern "C" __attribute__((visibility("default")))

// Defined by an executable whose allocator keeps freed memory for reuse
// (cmake/AllocatorSetup.cpp); null elsewhere. A released layout is often
// most of the heap, so it is the moment to give memory back.
extern "C" __attribute__((weak)) void QuenloReturnFreeMemory();
// Defined by the same executables: after a read, gives back the free memory
// that the reading thread's allocator faulted in ahead of need.
extern "C" __attribute__((weak)) void QuenloTrimFreeMemory();

namespace {

void ReturnFreeMemory()
{
    if (QuenloReturnFreeMemory)
        QuenloReturnFreeMemory();
}

// Reads with the selected reader; false also when memory ran out. The
// reader is destroyed before this returns, so the file is closed.
bool ReadWith(std::unique_ptr<AbstractLayoutReader> reader, Layout *layout)
{
    bool read = false;
    try {
        read = reader->Read(layout);
    } catch (...) {
        SetReadFailure("there was not enough memory to read " + AbstractLayoutReader::Quoted(reader->fileName));
        read = false;
    }
    if (!read)
        SetReadFailure("the file could not be read"); // a reader that gave no reason
    else
        ClearReadFailure();
    if (read && QuenloTrimFreeMemory)
        QuenloTrimFreeMemory();
    return read;
}

template <class Reader> std::unique_ptr<AbstractLayoutReader> Offer(const std::wstring &fileName)
{
    auto reader = std::make_unique<Reader>();
    if (reader->CanRead(fileName))
        return reader;
    return nullptr;
}

const char kWhatIsRead[] = "this program reads GDSII stream files (.gds, .gdsii, optionally gzip-compressed)";

// The first reader that takes the name; each candidate starts fresh. Starts
// the reason of a failure afresh too, and gives one when no reader takes it.
std::unique_ptr<AbstractLayoutReader> SelectLayoutReader(const std::wstring &fileName)
{
    ClearReadFailure();
    if (auto reader = Offer<GDSIIBinaryReader>(fileName))
        return reader;
    if (auto reader = Offer<GDSIIASCIIReader>(fileName))
        return reader;
    if (auto reader = Offer<MSKReader>(fileName)) {
        SetReadFailure(AbstractLayoutReader::Quoted(fileName) + " is an MSK file, which is not read; " + kWhatIsRead);
        return reader;
    }
    const std::wstring plain = AbstractLayoutReader::WithoutCompressedSuffix(fileName);
    if (AbstractLayoutReader::HasExtension(plain, L"oas") || AbstractLayoutReader::HasExtension(plain, L"oasis"))
        SetReadFailure(AbstractLayoutReader::Quoted(fileName) + " is an OASIS file; " + kWhatIsRead);
    else
        SetReadFailure(AbstractLayoutReader::Quoted(fileName) + " is not a layout file by its name; " + kWhatIsRead);
    return nullptr;
}

} // namespace

QUENLO_LAYOUT_EXPORT void FreeLayout(Layout **layout);

QUENLO_LAYOUT_EXPORT Layout *CreateLayoutFromFile(std::wstring fileName)
{
    try {
        auto reader = SelectLayoutReader(fileName);
        if (!reader)
            return nullptr;
        auto *layout = new Layout;
        if (ReadWith(std::move(reader), layout)) {
            try {
                layout->fileName = fileName;
                return layout;
            } catch (...) {
                // No memory for the name: fail like a read, without leaking the layout.
            }
        }
        FreeLayout(&layout);
        return nullptr;
    } catch (...) {
        return nullptr;
    }
}

QUENLO_LAYOUT_EXPORT void ReadLayoutFromFile(std::wstring fileName, Layout *layout)
{
    if (!layout)
        return;
    try {
        auto reader = SelectLayoutReader(fileName);
        if (!reader)
            return;
        layout->fileType = 0;
        if (ReadWith(std::move(reader), layout))
            layout->fileName = fileName;
    } catch (...) {
    }
}

// Reads like ReadLayoutFromFile, reporting progress to `callback`. A read
// that fails, is cancelled or finds the file cut short leaves the layout as
// it was before the call: a half-read layout is never handed back.
QUENLO_LAYOUT_EXPORT void ReadLayoutFromFileWithProgress(std::wstring fileName, Layout *layout,
                                                         ReadProgressCallback callback, void *context)
{
    if (!layout)
        return;
    const size_t librariesBefore = layout->libraries.size();
    const int fileTypeBefore = layout->fileType;
    bool read = false;
    try {
        auto reader = SelectLayoutReader(fileName);
        if (!reader)
            return;
        if (auto *gds = dynamic_cast<GDSIIBinaryReader *>(reader.get()))
            gds->WatchProgress(callback, context);
        layout->fileType = 0;
        read = ReadWith(std::move(reader), layout);
        if (read)
            layout->fileName = fileName;
    } catch (...) {
        read = false;
    }
    if (read)
        return;
    ReleaseLibrariesFrom(*layout, librariesBefore);
    layout->fileType = fileTypeBefore;
    ReturnFreeMemory();
}

QUENLO_LAYOUT_EXPORT void ClearLayout(Layout *layout)
{
    if (!layout)
        return;
    ClearLayoutContent(*layout);
    ReturnFreeMemory();
}

QUENLO_LAYOUT_EXPORT void CopyLayout(Layout *source, Layout *destination)
{
    if (!source || !destination)
        return;
    try {
        CopyLayoutContent(*source, *destination);
    } catch (...) {
        ClearLayoutContent(*destination);
    }
}

QUENLO_LAYOUT_EXPORT void FreeLayout(Layout **layout)
{
    if (!layout || !*layout)
        return;
    ClearLayoutContent(**layout);
    delete *layout;
    *layout = nullptr;
    ReturnFreeMemory();
}

// Why the last read on the calling thread failed, in one line a user can act
// on ("'x.oas' is an OASIS file; ..."), into `reason`; empty when it
// succeeded. A null `reason` is ignored.
QUENLO_LAYOUT_EXPORT void DescribeLastReadFailure(std::wstring *reason)
{
    if (!reason)
        return;
    try {
        *reason = Utf8ToWide(LastReadFailure());
    } catch (...) {
        reason->clear();
    }
}

// Writes the layout as a GDSII stream file, whatever the name's extension;
// gzip-compressed when the name ends in ".gz".
// False when nothing could be written; an existing file is then untouched.
QUENLO_LAYOUT_EXPORT bool WriteLayoutToFile(std::wstring fileName, Layout *layout)
{
    if (!layout)
        return false;
    try {
        return GDSIIBinaryWriter::Write(*layout, WideToUtf8(fileName));
    } catch (...) {
        return false;
    }
}

// The geometric operations: a failure (running out of memory included)
// leaves a message and no exception; the layout is then in an unspecified
// but valid state only for what the operation reached, so callers run it on
// a copy they can drop.
namespace {

// Runs `operation` (false: it found nothing to work on, `nothing` says why)
// so that no exception leaves the library.
template <typename Operation> bool Guarded(std::wstring *problem, const wchar_t *nothing, Operation operation)
{
    const auto say = [problem](const wchar_t *text) {
        if (problem)
            *problem = text;
        return false;
    };
    try {
        return operation() || say(nothing);
    } catch (const std::bad_alloc &) {
        return say(L"out of memory");
    } catch (...) {
        return say(L"the operation failed");
    }
}

} // namespace

QUENLO_LAYOUT_EXPORT bool HealLayout(Layout *layout, const HealRequest *request, HealPairReport *reports,
                                     std::wstring *problem)
{
    if (!layout || !request || (request->pairCount && !request->pairs))
        return Guarded(problem, L"no layout or no request", [] { return false; });
    return Guarded(problem, L"the layout has no library", [&] { return geometry::Heal(*layout, *request, reports); });
}

QUENLO_LAYOUT_EXPORT bool CutLayout(Layout *layout, int32_t maxPoints, uint64_t *cut, std::wstring *problem)
{
    return Guarded(problem, L"no layout", [&] {
        if (!layout)
            return false;
        const uint64_t count = geometry::Cut(*layout, maxPoints > 0 ? size_t(maxPoints) : 8000);
        if (cut)
            *cut = count;
        return true;
    });
}

QUENLO_LAYOUT_EXPORT bool FlattenLayout(Layout *layout, const FlattenRequest *request, std::wstring *problem)
{
    if (!layout || !request || (request->pairCount && !request->pairs))
        return Guarded(problem, L"no layout or no request", [] { return false; });
    return Guarded(problem, L"the layout has no library", [&] { return geometry::Flatten(*layout, *request); });
}

QUENLO_LAYOUT_EXPORT bool BooleanLayout(Layout *layout, const BooleanRequest *request, HealPairReport *reports,
                                        std::wstring *problem)
{
    if (!layout || !request || (request->ruleCount && !request->rules))
        return Guarded(problem, L"no layout or no request", [] { return false; });
    for (size_t k = 0; k < request->ruleCount; ++k)
        if ((request->rules[k].aCount && !request->rules[k].aPairs) || (request->rules[k].bCount && !request->rules[k].bPairs))
            return Guarded(problem, L"a rule names no pairs", [] { return false; });
    return Guarded(problem, L"the layout has no library", [&] { return geometry::Boolean(*layout, *request, reports); });
}

QUENLO_LAYOUT_EXPORT bool SizeLayout(Layout *layout, const SizeRequest *request, HealPairReport *report,
                                     std::wstring *problem)
{
    if (!layout || !request || (request->pairCount && !request->pairs))
        return Guarded(problem, L"no layout or no request", [] { return false; });
    std::string reason;
    const bool done = Guarded(problem, L"", [&] { return geometry::SizeShapes(*layout, *request, report, reason); });
    if (!done && !reason.empty() && problem)
        *problem = std::wstring(reason.begin(), reason.end());
    return done;
}

QUENLO_LAYOUT_EXPORT Layout *CompareLayouts(const Layout *a, const Layout *b, int32_t maxPoints, std::wstring *problem)
{
    Layout *difference = nullptr;
    std::string reason;
    Guarded(problem, L"", [&] {
        if (!a || !b) {
            reason = "no layout";
            return false;
        }
        difference = geometry::Compare(*a, *b, maxPoints > 0 ? size_t(maxPoints) : 8000, reason);
        return difference != nullptr;
    });
    if (!difference && !reason.empty() && problem)
        *problem = std::wstring(reason.begin(), reason.end());
    return difference;
}
