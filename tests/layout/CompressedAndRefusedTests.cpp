// Files that travel gzip-compressed are read and written like plain ones,
// whatever their name; and every read that fails says why, in one line
// (DescribeLastReadFailure), the same through both reads.

#include "LayoutTestSupport.h"

#include <zlib.h>

using namespace gdsw;

// Builds small GDSII streams in memory, packs them with zlib, writes them to the fixture's
// directory and reads them through both read functions. ReadDump turns each read into one string,
// either the layout's dump or "failed: " with the reason, so most checks are plain string
// comparisons. The reason belongs to the last read made, so LastFailure has to be called before
// another read replaces it. Writing is checked by the first bytes of the file and by reading it
// back.
extern "C" void ReadLayoutFromFileWithProgress(std::wstring fileName, Layout *layout, ReadProgressCallback callback,
                                               void *context);
extern "C" bool WriteLayoutToFile(std::wstring fileName, Layout *layout);
extern "C" void DescribeLastReadFailure(std::wstring *reason);
// C linkage carries no parameter types, so the linker would accept a wrong declaration. This ties
// the one above to the function pointer type that callers use.
static_assert(std::is_same_v<decltype(&DescribeLastReadFailure), DescribeLastReadFailureFunction>);

namespace {

// The ending shared by the refusals that go by the file's name alone; the test gives those files
// valid content.
const char kGdsOnly[] = "this program reads GDSII stream files (.gds, .gdsii, optionally gzip-compressed)";

// A small library with a reference, a path with extensions and properties.
GdsWriter Sample()
{
    GdsWriter w;
    w.Header().BeginLibrary("LIB").BeginStructure("LEAF").Rect(2, 0, 0, 5, 5).EndStructure();
    w.BeginStructure("TOP").Sref("LEAF", 100, 100);
    // Path type 4 is the GDSII type whose ends are set by BGNEXTN and ENDEXTN. The negative value
    // pulls the start in by 5, and the positive one pushes the end out by 15.
    w.Empty(Rec::PATH).Int16(Rec::LAYER, {3}).Int16(Rec::DATATYPE, {1}).Int16(Rec::PATHTYPE, {4});
    w.Int32(Rec::WIDTH, {20}).Int32(Rec::BGNEXTN, {-5}).Int32(Rec::ENDEXTN, {15}).Xy({{0, 0}, {50, 0}});
    w.Int16(Rec::PROPATTR, {1}).String(Rec::PROPVALUE, "net=($10,TOP)").Int16(Rec::PROPATTR, {7});
    w.String(Rec::PROPVALUE, "U435").Empty(Rec::ENDEL);
    // The first argument cycles through 0 to 4, and each rectangle starts one unit after the one
    // before.
    for (int i = 0; i < 3000; ++i)
        w.Rect(static_cast<int16_t>(i % 5), i, 0, i + 10, 10);
    w.EndStructure().EndLibrary();
    return w;
}

// `bytes` as a gzip stream in `members` members, each of its own share.
Bytes Gzip(const Bytes &bytes, int members = 1)
{
    Bytes out;
    // Rounded up so that no more than `members` parts result: 10 bytes in 3 members give a share
    // of 4 and parts of 4, 4 and 2. Very short input can give fewer parts, and empty input gives
    // no stream at all.
    const size_t share = bytes.size() / members + 1;
    for (size_t begin = 0; begin < bytes.size(); begin += share) {
        z_stream z{};
        // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its
        // own format.
        EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
        const size_t count = std::min(share, bytes.size() - begin);
        // deflateBound is asked after deflateInit2, because its answer depends on the settings.
        // With that much room a single deflate call with Z_FINISH reaches Z_STREAM_END.
        Bytes part(deflateBound(&z, count));
        z.next_in = const_cast<unsigned char *>(bytes.data() + begin);
        z.avail_in = static_cast<uInt>(count);
        z.next_out = part.data();
        z.avail_out = static_cast<uInt>(part.size());
        EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
        // The buffer is an upper bound; only its size less avail_out was filled, and the rest must
        // not get into the stream.
        out.insert(out.end(), part.begin(), part.begin() + (part.size() - z.avail_out));
        deflateEnd(&z);
    }
    return out;
}

// Several of the reader's 1 MiB blocks once inflated.
Bytes LargeRects()
{
    GdsWriter w;
    w.Header().BeginLibrary("BIG").BeginStructure("TOP");
    for (int i = 0; i < 40000; ++i)
        w.Rect(static_cast<int16_t>(i % 7), i, 0, i + 10, 10);
    w.EndStructure().EndLibrary();
    return w.Data();
}

// A file that can't be opened gives an empty result, so callers check the size before they index.
Bytes ReadBytes(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Continue(void *, uint64_t, uint64_t) { return true; }

std::wstring LastFailure()
{
    // Filled in beforehand, so that an empty reason after a good read proves the call wrote it,
    // not that the string was left alone.
    std::wstring reason = L"not set";
    DescribeLastReadFailure(&reason);
    return reason;
}

class Compressed : public LayoutFileTest {
protected:
    // The layout read from `path`, with the file name taken out of its dump.
    std::string ReadDump(const std::wstring &path, bool withProgress)
    {
        LayoutPtr layout = NewLayout();
        if (withProgress)
            ReadLayoutFromFileWithProgress(path, layout.get(), &Continue, nullptr);
        else
            ReadLayoutFromFile(path, layout.get());
        // The file name in the layout serves as the sign of success: a read that fails does not
        // leave the requested path there.
        if (layout->fileName != path)
            return "failed: " + WideToUtf8(LastFailure());
        // The dump includes the file name, which would make equal layouts from different files
        // look different.
        layout->fileName.clear();
        return Describe(layout.get());
    }
};

TEST_F(Compressed, ReadsAsThePlainFileWhateverTheNameAndTheMembers)
{
    const Bytes plain = Sample().Data();
    const std::string expected = ReadDump(Write("plain.gds", plain), false);
    // Makes sure the reference dump really shows the extensions and properties; otherwise the
    // comparisons below could agree on their absence.
    ASSERT_NE(expected.find("extensions -5 15 properties 1='net=($10,TOP)' 7='U435'"), std::string::npos) << expected;
    // The names cover upper case and gzip data under a plain .gds name, where only the content
    // tells that it is compressed.
    const struct {
        const char *name;
        int members;
        Bytes trailing; // after the last member: not gzip data, ignored as gzip does
    } cases[] = {{"chip.gds.gz", 1, {}},
                 {"CHIP.GDSII.GZ", 1, {}},
                 {"named-plain.gds", 1, {}},
                 {"members.gds.gz", 3, {}},
                 {"trailing.gds.gz", 2, {0, 0, 7, 1, 2}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes packed = Gzip(plain, c.members);
        packed.insert(packed.end(), c.trailing.begin(), c.trailing.end());
        const std::wstring path = Write(c.name, packed);
        EXPECT_EQ(ReadDump(path, false), expected);
        EXPECT_EQ(ReadDump(path, true), expected);
    }
}

TEST_F(Compressed, ProgressCountsTheBytesOfTheCompressedFile)
{
    const Bytes packed = Gzip(LargeRects());
    const std::wstring path = Write("large.gds.gz", packed);
    std::vector<std::pair<uint64_t, uint64_t>> calls;
    // Captures nothing, so that it converts to a plain function pointer; the vector arrives
    // through the context argument instead.
    auto record = [](void *context, uint64_t done, uint64_t total) {
        static_cast<std::vector<std::pair<uint64_t, uint64_t>> *>(context)->emplace_back(done, total);
        return true;
    };
    LayoutPtr layout = NewLayout();
    ReadLayoutFromFileWithProgress(path, layout.get(), record, &calls);
    ASSERT_EQ(layout->fileName, path);
    ASSERT_GE(calls.size(), 2u);
    for (size_t i = 0; i < calls.size(); ++i) {
        // The total is the size on disk, not the inflated size, so a caller can show done/total as
        // a fraction that stays within 1.
        EXPECT_EQ(calls[i].second, packed.size());
        EXPECT_LE(calls[i].first, packed.size());
        // Repeated values are allowed, since inflating more output need not consume more of the
        // file; going backwards is not.
        if (i > 0) {
            EXPECT_GE(calls[i].first, calls[i - 1].first);
        }
    }
    EXPECT_EQ(calls.back().first, packed.size());
}

TEST_F(Compressed, AWrittenGzNameIsCompressedAndReadsBackTheSame)
{
    LayoutPtr original = NewLayout();
    ReadLayoutFromFile(Write("sample.gds", Sample().Data()), original.get());
    ASSERT_FALSE(original->libraries.empty());
    for (const char *name : {"out.gds.gz", "OUT.GDS.GZ"}) {
        SCOPED_TRACE(name);
        const std::wstring path = Utf8ToWide((dir / name).string());
        ASSERT_TRUE(WriteLayoutToFile(path, original.get()));
        const Bytes written = ReadBytes(dir / name);
        ASSERT_GE(written.size(), 2u);
        // 1F 8B opens a gzip stream. Looking at the bytes themselves shows the compression without
        // relying on the reader.
        EXPECT_EQ(written[0], 0x1F);
        EXPECT_EQ(written[1], 0x8B);
        LayoutPtr back = NewLayout();
        ReadLayoutFromFile(path, back.get());
        // The two layouts come from different paths, and the name is the one difference that is
        // expected.
        back->fileName = original->fileName;
        EXPECT_EQ(Describe(back.get()), Describe(original.get()));
    }
}

TEST_F(Compressed, EveryFailedReadSaysWhyAndASuccessClearsIt)
{
    const Bytes plain = Sample().Data();
    const Bytes packed = Gzip(plain);
    Bytes damaged = packed;
    // Flips bits in 64 bytes from a third of the way in: for 900 bytes, those at 300 to 363. XOR
    // with a nonzero value changes each of them, while the gzip header stays whole and the file is
    // still taken for compressed data.
    for (size_t i = damaged.size() / 3; i < damaged.size() / 3 + 64; ++i)
        damaged[i] ^= 0x5A;
    GdsWriter unresolved;
    unresolved.Header().BeginLibrary("L").BeginStructure("TOP").Sref("MISSING", 0, 0).EndStructure().EndLibrary();
    const std::string text = "A page of notes, not a layout.\n";
    // A folder with a layout file's name, so that the name passes and the refusal has to come from
    // what is found there.
    std::filesystem::create_directories(dir / "folder.gds");

    const struct {
        const char *name;
        Bytes content; // none: nothing written
        // Compared as a prefix, because some messages go on with details that depend on zlib or on
        // how far the read got.
        std::string reason;
    } cases[] = {
        {"chip.oas", plain, "'chip.oas' is an OASIS file; " + std::string(kGdsOnly)},
        {"chip.oas.gz", packed, "'chip.oas.gz' is an OASIS file; " + std::string(kGdsOnly)},
        {"notes.txt", plain, "'notes.txt' is not a layout file by its name; " + std::string(kGdsOnly)},
        {"chip.msk", plain, "'chip.msk' is an MSK file, which is not read; " + std::string(kGdsOnly)},
        {"absent.gds", {}, "'absent.gds' cannot be opened: No such file or directory"},
        {"folder.gds", {}, "'folder.gds' is a folder, not a layout file"},
        {"text.gds", Bytes(text.begin(), text.end()), "'text.gds' is not a GDSII stream file: no GDSII header"},
        {"cut.gds.gz", Bytes(packed.begin(), packed.begin() + packed.size() / 2),
         "'cut.gds.gz': the compressed data ends before its end, after "},
        {"damaged.gds.gz", damaged, "'damaged.gds.gz': the compressed data is damaged ("},
        {"unresolved.gds", unresolved.Data(),
         "'unresolved.gds': a reference names the structure 'MISSING', which is not in the file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Empty content means only the path is formed: nothing exists at absent.gds, and
        // folder.gds is the directory made above.
        const std::wstring path = c.content.empty() ? Utf8ToWide((dir / c.name).string()) : Write(c.name, c.content);
        for (bool withProgress : {false, true}) {
            SCOPED_TRACE(withProgress ? "with progress" : "plain");
            // "failed: " is 8 characters long, which is the 8 added to the reason's length in the
            // comparison below.
            const std::string dump = ReadDump(path, withProgress);
            // The damaged and cut files tell how far they could be read.
            EXPECT_EQ(dump.substr(0, 8 + c.reason.size()), "failed: " + c.reason);
            // A good read follows each failure, in the same mode, so that a reason left over from
            // the failure would show up in the next check.
            EXPECT_EQ(ReadDump(Write("fine.gds", plain), withProgress).substr(0, 7), "layout ");
            EXPECT_EQ(LastFailure(), L"");
        }
    }
    DescribeLastReadFailure(nullptr); // ignored
}

} // namespace
