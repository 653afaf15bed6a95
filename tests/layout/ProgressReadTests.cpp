// The read with progress: what the callback is told, a cancel from it, and a
// file that changes while it is read. Whatever fails, the caller's layout
// holds what it held before the call.

#include "LayoutTestSupport.h"

#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace gdsw;

extern "C" void ReadLayoutFromFileWithProgress(std::wstring fileName, Layout *layout, ReadProgressCallback callback,
                                               void *context);
static_assert(std::is_same_v<decltype(&ReadLayoutFromFileWithProgress), ReadLayoutFromFileWithProgressFunction>);

namespace {

// Several of the reader's 1 MiB blocks: 40000 rectangles of 64 bytes, and a
// reference to a second structure so that finalization has work to do.
GdsWriter LargeLibrary()
{
    GdsWriter w;
    w.Header().BeginLibrary("BIG").BeginStructure("LEAF").Rect(2, 0, 0, 5, 5).EndStructure();
    w.BeginStructure("TOP").Sref("LEAF", 100, 100);
    for (int i = 0; i < 40000; ++i)
        w.Rect(static_cast<int16_t>(i % 7), i, 0, i + 10, 10);
    w.EndStructure().EndLibrary();
    return w;
}

struct Call {
    uint64_t done;
    uint64_t total;
};

// Records every call; `answer` decides each one (by its index).
struct Watcher {
    std::vector<Call> calls;
    std::function<bool(size_t call)> answer = [](size_t) { return true; };

    static bool Report(void *context, uint64_t done, uint64_t total)
    {
        auto *self = static_cast<Watcher *>(context);
        self->calls.push_back({done, total});
        return self->answer(self->calls.size() - 1);
    }
};

class ProgressRead : public LayoutFileTest {};

TEST_F(ProgressRead, ReportsEachBlockUpToTheFileSizeAndReadsWhatThePlainReadReads)
{
    const GdsWriter big = LargeLibrary();
    const std::wstring path = Write("big.gds", big);
    ASSERT_GT(big.Size(), size_t(2) << 20);

    LayoutPtr plain = NewLayout();
    ReadLayoutFromFile(path, plain.get());
    LayoutPtr watched = NewLayout();
    Watcher watcher;
    ReadLayoutFromFileWithProgress(path, watched.get(), &Watcher::Report, &watcher);

    EXPECT_EQ(watched->fileName, path);
    EXPECT_EQ(watched->fileType, 1);
    EXPECT_EQ(Describe(watched.get()), Describe(plain.get()));
    ASSERT_GE(watcher.calls.size(), 3u) << "a call at the start and one per block";
    EXPECT_EQ(watcher.calls.front().done, 0u);
    for (size_t i = 0; i < watcher.calls.size(); ++i) {
        EXPECT_EQ(watcher.calls[i].total, big.Size()) << "call " << i;
        if (i > 0) {
            EXPECT_GE(watcher.calls[i].done, watcher.calls[i - 1].done) << "call " << i;
        }
    }
    EXPECT_EQ(watcher.calls.back().done, big.Size());

    // Without a callback it reads all the same.
    LayoutPtr unwatched = NewLayout();
    ReadLayoutFromFileWithProgress(path, unwatched.get(), nullptr, nullptr);
    EXPECT_EQ(Describe(unwatched.get()), Describe(plain.get()));
}

TEST_F(ProgressRead, AFailedOrCancelledReadLeavesTheLayoutAsItWas)
{
    const std::wstring earlier = Write("earlier.gds", GdsWriter().Header().BeginLibrary("EARLIER")
                                                          .BeginStructure("A").Rect(1, 0, 0, 10, 10).EndStructure()
                                                          .EndLibrary());
    // It also places A of the earlier library, which must not stay marked
    // as placed when the read fails.
    GdsWriter dangling;
    dangling.Header().BeginLibrary("L").BeginStructure("TOP").Rect(1, 0, 0, 1, 1).Sref("A", 5, 5).Sref("MISSING", 0, 0);
    dangling.EndStructure().EndLibrary();

    struct Case {
        const char *what;
        std::function<bool(size_t call, const std::filesystem::path &file)> answer;
        bool dangling = false;
    };
    const Case cases[] = {
        {"cancelled at the start", [](size_t, const std::filesystem::path &) { return false; }},
        {"cancelled after the first block", [](size_t call, const std::filesystem::path &) { return call < 1; }},
        {"cancelled after the second block", [](size_t call, const std::filesystem::path &) { return call < 2; }},
        // The file loses its tail while it is read: the reader meets its end
        // before the size the file had when the read began.
        {"cut short at the start",
         [](size_t call, const std::filesystem::path &file) {
             if (call == 0)
                 std::filesystem::resize_file(file, 1000);
             return true;
         }},
        {"cut short after the first block",
         [](size_t call, const std::filesystem::path &file) {
             if (call == 1)
                 std::filesystem::resize_file(file, std::filesystem::file_size(file) / 2);
             return true;
         }},
        {"a reference that names no structure", [](size_t, const std::filesystem::path &) { return true; }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path file = dir / "read.gds";
        const std::wstring path = c.dangling ? Write("read.gds", dangling) : Write("read.gds", LargeLibrary());
        LayoutPtr layout = NewLayout();
        ReadLayoutFromFile(earlier, layout.get());
        const std::string before = Describe(layout.get());
        Watcher watcher;
        watcher.answer = [&](size_t call) { return c.answer(call, file); };

        ReadLayoutFromFileWithProgress(path, layout.get(), &Watcher::Report, &watcher);

        EXPECT_EQ(Describe(layout.get()), before);
        EXPECT_EQ(layout->fileName, earlier);
        EXPECT_EQ(layout->fileType, 1);
    }
}

// On this platform an open file outlives its name, so a file removed while
// it is read is still read whole.
TEST_F(ProgressRead, AFileRemovedWhileItIsReadIsReadWhole)
{
    const std::wstring path = Write("removed.gds", LargeLibrary());
    LayoutPtr plain = NewLayout();
    ReadLayoutFromFile(path, plain.get());

    LayoutPtr layout = NewLayout();
    Watcher watcher;
    watcher.answer = [&](size_t call) {
        if (call == 1)
            std::filesystem::remove(dir / "removed.gds");
        return true;
    };
    ReadLayoutFromFileWithProgress(path, layout.get(), &Watcher::Report, &watcher);

    EXPECT_FALSE(std::filesystem::exists(dir / "removed.gds"));
    EXPECT_EQ(layout->fileName, path);
    EXPECT_EQ(Describe(layout.get()), Describe(plain.get()));
}

// A pipe cannot tell its size: progress comes without a total, and the read
// goes on to the pipe's end.
TEST_F(ProgressRead, APipeIsReadToItsEndWithoutATotal)
{
    const GdsWriter big = LargeLibrary();
    LayoutPtr plain = NewLayout();
    ReadLayoutFromFile(Write("plain.gds", big), plain.get());
    const std::filesystem::path pipe = dir / "pipe.gds";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    std::thread writer([&] {
        std::ofstream out(pipe, std::ios::binary);
        out.write(reinterpret_cast<const char *>(big.Data().data()), static_cast<std::streamsize>(big.Size()));
    });

    LayoutPtr layout = NewLayout();
    Watcher watcher;
    ReadLayoutFromFileWithProgress(Utf8ToWide(pipe.string()), layout.get(), &Watcher::Report, &watcher);
    writer.join();

    EXPECT_EQ(layout->fileName, Utf8ToWide(pipe.string()));
    plain->fileName = layout->fileName;
    EXPECT_EQ(Describe(layout.get()), Describe(plain.get()));
    ASSERT_FALSE(watcher.calls.empty());
    EXPECT_EQ(watcher.calls.back().done, big.Size());
    for (const Call &call : watcher.calls)
        EXPECT_EQ(call.total, 0u);
}

TEST_F(ProgressRead, NamesNoReaderTakesOrFilesThatCannotBeOpenedChangeNothing)
{
    for (const char *name : {"chip.oas", "chip.msk", "absent.gds"}) {
        SCOPED_TRACE(name);
        if (std::string(name) != "absent.gds")
            Write(name, LargeLibrary());
        LayoutPtr layout = NewLayout();
        Watcher watcher;
        ReadLayoutFromFileWithProgress(Utf8ToWide((dir / name).string()), layout.get(), &Watcher::Report, &watcher);
        EXPECT_TRUE(layout->libraries.empty());
        EXPECT_TRUE(layout->fileName.empty());
        EXPECT_EQ(layout->fileType, 0);
        EXPECT_TRUE(watcher.calls.empty());
    }
    ReadLayoutFromFileWithProgress(L"x.gds", nullptr, nullptr, nullptr); // a null layout is ignored
}

} // namespace
