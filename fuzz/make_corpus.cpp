// Writes the GDSII starting inputs of the reader's fuzz target: one small file
// per feature the reader handles, and a few it must survive.
//   fuzz_make_corpus FOLDER

#include "GdsWriter.h"

#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace gdsw;

namespace {

// Puts the header, one library named LIB and its end around whatever the callback writes, so a
// caller supplies only whole structures. Inputs that need two libraries, or a stream that breaks
// off, drive a GdsWriter themselves instead.
GdsWriter Library(const std::function<void(GdsWriter &)> &structures)
{
    GdsWriter w;
    w.Header().BeginLibrary("LIB");
    structures(w);
    w.EndLibrary();
    return w;
}

// Ends with the layer-choice bytes the target reads: layers 1 and 2 kept.
Bytes WithLayerChoice(Bytes bytes, uint8_t mask = 0x06)
{
    // The target joins these two bytes, high byte first, into one more 16-bit layer number. Both
    // are zero, so layer 0 is kept besides the layers of the mask.
    bytes.push_back(0);
    bytes.push_back(0);
    // The mask has to be the very last byte. Bit n keeps layer n: 0x06 sets bits 1 and 2, 0x08 bit
    // 3, 0x10 bit 4.
    bytes.push_back(mask);
    return bytes;
}

// The bytes as one gzip member, as compressed layouts travel.
Bytes Gzip(const Bytes &bytes)
{
    z_stream z{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
    deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // The bound is asked for after deflateInit2 because it depends on the stream's settings. With
    // that much room a single deflate call with Z_FINISH can complete; the unused tail is cut off
    // below.
    Bytes out(deflateBound(&z, bytes.size()));
    z.next_in = const_cast<unsigned char *>(bytes.data());
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return out;
}

// Shared by the compressed and the truncated input: a cell placed twice, with a shape of the top
// structure's own around both.
GdsWriter Cells()
{
    return Library([](GdsWriter &w) {
        w.BeginStructure("CELL").Rect(1, 0, 0, 100, 50).EndStructure();
        w.BeginStructure("TOP").Sref("CELL", 0, 0).Sref("CELL", 200, 0).Rect(2, -10, -10, 400, 80).EndStructure();
    });
}

// Each name becomes a file name in main, so it must be unique or a later input overwrites an
// earlier one. Inputs added without WithLayerChoice have their own last three bytes read as the
// layer choice.
std::vector<std::pair<std::string, Bytes>> Inputs()
{
    std::vector<std::pair<std::string, Bytes>> inputs;
    auto add = [&](const std::string &name, const Bytes &bytes) { inputs.emplace_back(name, bytes); };

    add("boundary", WithLayerChoice(Library([](GdsWriter &w) {
        w.BeginStructure("B").Rect(1, 0, 0, 10, 10).Boundary(2, {{0, 0}, {5, 9}, {9, 0}, {0, 0}}, 3).EndStructure();
    }).Data()));

    add("path", WithLayerChoice(Library([](GdsWriter &w) {
        w.BeginStructure("P").Empty(Rec::PATH).Int16(Rec::LAYER, {2}).Int16(Rec::DATATYPE, {1});
        // Path type 2 extends both ends by half the width: at width 40 the outline starts at x =
        // -20 and ends at y = 120.
        w.Int16(Rec::PATHTYPE, {2}).Int32(Rec::WIDTH, {40}).Xy({{0, 0}, {100, 0}, {100, 100}}).Empty(Rec::ENDEL);
        w.EndStructure();
    }).Data()));

    add("path_extensions", WithLayerChoice(Library([](GdsWriter &w) {
        w.BeginStructure("P").Empty(Rec::PATH).Int16(Rec::LAYER, {2}).Int16(Rec::DATATYPE, {1}).Int16(Rec::PATHTYPE, {4});
        // Path type 4 takes its end extensions from these two records. The negative one shortens
        // the path, so it covers x = 10 to x = 130.
        w.Int32(Rec::WIDTH, {40}).Int32(Rec::BGNEXTN, {-10}).Int32(Rec::ENDEXTN, {30}).Xy({{0, 0}, {100, 0}});
        w.Empty(Rec::ENDEL).EndStructure();
    }).Data()));

    // The layer-choice bytes after the member are not gzip data: skipped.
    add("compressed", WithLayerChoice(Gzip(Cells().Data())));

    add("text", WithLayerChoice(Library([](GdsWriter &w) {
        w.BeginStructure("T").Empty(Rec::TEXT).Int16(Rec::LAYER, {3}).Int16(Rec::TEXTTYPE, {1});
        w.Int16(Rec::PRESENTATION, {5}).Int16(Rec::PATHTYPE, {0}).Int32(Rec::WIDTH, {10});
        // In STRANS, 0x8000 mirrors, 4 makes the magnification absolute and 2 the angle. The cast
        // is needed because 0x8006 does not fit int16_t, and braces refuse a narrowing constant.
        w.Int16(Rec::STRANS, {static_cast<int16_t>(0x8006)}).Real8(Rec::MAG, {2.5}).Real8(Rec::ANGLE, {90});
        w.Xy({{5, 5}}).String(Rec::STRING, "VDD").Empty(Rec::ENDEL);
        // The text is on layer 3, which the default mask would drop in the reduction.
        w.EndStructure();
    }).Data(), 0x08));

    add("box", WithLayerChoice(Library([](GdsWriter &w) {
        w.BeginStructure("X").Empty(Rec::BOX).Int16(Rec::LAYER, {4}).Int16(Rec::BOXTYPE, {1});
        w.Xy({{0, 0}, {0, 9}, {9, 9}, {9, 0}, {0, 0}}).Empty(Rec::ENDEL);
        w.EndStructure();
    }).Data(), 0x10));

    add("sref", WithLayerChoice(Library([](GdsWriter &w) {
        w.BeginStructure("CELL").Rect(1, 0, 0, 100, 50).EndStructure();
        w.BeginStructure("TOP").Empty(Rec::SREF).String(Rec::SNAME, "CELL");
        // Mirrored about the x axis, then scaled and turned: the cell's corner (100, 50) goes to
        // (100, -50), (50, -25), (-50, 25) and lands at (250, 325).
        w.Int16(Rec::STRANS, {static_cast<int16_t>(0x8000)}).Real8(Rec::MAG, {0.5}).Real8(Rec::ANGLE, {180});
        w.Xy({{300, 300}}).Empty(Rec::ENDEL);
        w.Sref("CELL", -50, 20).Rect(2, 0, 0, 10, 10).EndStructure();
    }).Data()));

    add("aref", WithLayerChoice(Library([](GdsWriter &w) {
        w.BeginStructure("CELL").Rect(1, 0, 0, 10, 10).EndStructure();
        w.BeginStructure("TOP").Empty(Rec::AREF).String(Rec::SNAME, "CELL").Int16(Rec::COLROW, {3, 2});
        // The second and third points lie a whole array away from the origin, not one step: 60
        // over 3 columns and 40 over 2 rows both give a pitch of 20.
        w.Xy({{0, 0}, {60, 0}, {0, 40}}).Empty(Rec::ENDEL).Sref("CELL", 100, 100).EndStructure();
    }).Data()));

    add("properties", WithLayerChoice(Library([](GdsWriter &w) {
        w.BeginStructure("PROPS").Empty(Rec::BOUNDARY).Int16(Rec::LAYER, {1}).Int16(Rec::DATATYPE, {0});
        w.Xy({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}});
        w.Int16(Rec::PROPATTR, {1}).String(Rec::PROPVALUE, "net=a").Int16(Rec::PROPATTR, {2}).String(Rec::PROPVALUE, "b");
        w.Empty(Rec::ENDEL).EndStructure();
    }).Data()));

    {
        GdsWriter w;
        // A places B, which only the second library defines, so the reference crosses libraries.
        w.Header().BeginLibrary("FIRST").BeginStructure("A").Rect(1, 0, 0, 5, 5).Sref("B", 10, 10).EndStructure();
        w.EndLibrary();
        w.BeginLibrary("SECOND").BeginStructure("B").Rect(2, 0, 0, 7, 7).EndStructure().EndLibrary();
        add("two_libraries", WithLayerChoice(w.Data()));
    }

    add("unresolved", WithLayerChoice(Library([](GdsWriter &w) {
        w.BeginStructure("TOP").Rect(1, 0, 0, 5, 5).Sref("MISSING", 0, 0).EndStructure();
    }).Data()));

    add("cyclic", WithLayerChoice(Library([](GdsWriter &w) {
        // A and B place each other, and B also places itself, so a walk that follows references
        // without a limit would not end. TOP is the one structure nothing refers to.
        w.BeginStructure("A").Rect(1, 0, 0, 5, 5).Sref("B", 10, 0).EndStructure();
        w.BeginStructure("B").Rect(2, 0, 0, 5, 5).Sref("A", 0, 10).Sref("B", 1, 1).EndStructure();
        w.BeginStructure("TOP").Sref("A", 0, 0).EndStructure();
    }).Data()));

    add("hierarchy", WithLayerChoice(Library([](GdsWriter &w) {
        w.BeginStructure("L0").Rect(1, 0, 0, 3, 3).EndStructure();
        // Each level places the one below twice, so L7 holds L0 128 times: 8 small structures
        // unfold into 255 rectangles.
        for (int i = 1; i < 8; ++i)
            w.BeginStructure("L" + std::to_string(i)).Sref("L" + std::to_string(i - 1), 4, 0).Sref("L" + std::to_string(i - 1), 0, 4).Rect(static_cast<int16_t>(i % 3), 0, 0, 1, 1).EndStructure();
    }).Data()));

    add("extreme_coordinates", WithLayerChoice(Library([](GdsWriter &w) {
        // The rectangle is 4294967295 wide, more than int32_t holds, and its placement in TOP
        // moves the right edge on to x = 4294967294.
        w.BeginStructure("FAR").Rect(1, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
        w.Boundary(2, {{INT32_MAX, 0}, {INT32_MIN, 0}, {0, INT32_MAX}}).EndStructure();
        w.BeginStructure("TOP").Sref("FAR", INT32_MAX, INT32_MIN).EndStructure();
    }).Data()));

    {
        // Records a tool would not write, or not there: a point list outside
        // any element, a structure left open, nodes, and an unknown type.
        GdsWriter w;
        w.Header().Xy({{1, 1}}).BeginLibrary("ODD").Empty(Rec::ENDEL).Raw(0x7F, {1, 2, 3, 4});
        w.BeginStructure("OPEN").Empty(Rec::NODE).Int16(Rec::LAYER, {9}).Xy({{0, 0}}).Empty(Rec::ENDEL);
        // Neither the boundary, the structure nor the library is ended, so the layer-choice bytes
        // directly follow this point list.
        w.Empty(Rec::BOUNDARY).Int16(Rec::LAYER, {1}).Xy({{0, 0}, {3, 3}});
        add("out_of_place", WithLayerChoice(w.Data()));
    }

    {
        Bytes cut = Cells().Data();
        cut.resize(cut.size() * 2 / 3 + 1);
        add("truncated", cut);
    }

    {
        // A record shorter than its own header, then one longer than the file.
        GdsWriter w;
        w.Header().BeginLibrary("LEN").BeginStructure("S").Rect(1, 0, 0, 2, 2);
        w.RawWithLength(2, Rec::BOUNDARY, {});
        add("length_below_4", w.Data());
        GdsWriter v;
        // Declares 16384 bytes but brings four bytes of payload. No layer choice is added, so the
        // file ends inside this record.
        v.Header().BeginLibrary("LEN").BeginStructure("S").RawWithLength(0x4000, Rec::XY, {0, 0, 0, 1});
        add("length_past_end", v.Data());
    }

    add("short_payloads", WithLayerChoice(Library([](GdsWriter &w) {
        // One byte where a layer takes two, and six where a single point takes eight. The
        // reference below names its own structure and has three bytes for its point.
        w.BeginStructure("S").Empty(Rec::BOUNDARY).Raw(Rec::LAYER, {1}).Raw(Rec::XY, {0, 0, 0, 1, 0, 0});
        w.Empty(Rec::ENDEL).Empty(Rec::SREF).Raw(Rec::SNAME, {'S'}).Raw(Rec::XY, {0, 0, 0}).Empty(Rec::ENDEL);
        w.Raw(Rec::UNITS, {0x41}).EndStructure();
    }).Data()));

    return inputs;
}

} // namespace

// Returns 2 on wrong usage and 1 at the first file that cannot be written, leaving the earlier
// ones in place. The folder must exist, since opening a stream does not create it.
int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_corpus FOLDER\n");
        return 2;
    }
    for (const auto &[name, bytes] : Inputs()) {
        std::ofstream out(std::string(argv[1]) + "/" + name + ".gds", std::ios::binary);
        out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // A failed open leaves the stream in a failed state and the write does nothing, so this
        // one test covers both.
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", name.c_str());
            return 1;
        }
    }
    return 0;
}
