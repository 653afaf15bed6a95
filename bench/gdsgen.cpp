// gdsgen KIND OUTFILE : writes a large GDSII file of one of these kinds for the
// benchmarks. The output is the same on every run (fixed seed, fixed
// timestamps), so figures from different runs read the same bytes.
//   flat  one structure, 2,000,000 rectangles on layers 0..19 (~128 MB)
//   hier  20,000 leaf structures of 100..300 boundaries, paths and texts,
//         and a top structure with 200,000 SREFs and 20 AREFs (~263 MB)
//   poly  one structure, 200,000 boundaries of 50..200 vertices (~207 MB)
//   rects one structure, 1,000,000 random overlapping rectangles on 1/0
//         (the merge benchmark's Manhattan data, ~56 MB)
//   general one structure, 200,000 random overlapping triangles and
//         quadrilaterals at any angle, and 45-degree octagons, on 1/0
//   turned 3,401 structures: leaves, blocks and tiles placed turned and
//         mirrored every way, arrays of arrays at two levels
//   deep  a chain of 2,000 structures each placing the next (turned and
//         mirrored now and then), and 14 levels that each place the one
//         below four times: 4^14 (268 M) placements of the leaf (~3 MB)
//   huge  one structure of 4,000,000 shapes: rectangles, wide paths,
//         slanted polygons and texts on 30 layer/datatype pairs (~260 MB)
//   cells 100,000 distinct structures of 10..30 shapes, each placed once
//         by a top structure, turned and mirrored (~136 MB)

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

enum RecordType : uint8_t {
    kHeader = 0x00, kBgnLib = 0x01, kLibName = 0x02, kUnits = 0x03, kEndLib = 0x04,
    kBgnStr = 0x05, kStrName = 0x06, kEndStr = 0x07, kBoundary = 0x08, kPath = 0x09,
    kSref = 0x0A, kAref = 0x0B, kText = 0x0C, kLayer = 0x0D, kDataType = 0x0E,
    kWidth = 0x0F, kXy = 0x10, kEndEl = 0x11, kSname = 0x12, kColRow = 0x13,
    kTextType = 0x16, kPresentation = 0x17, kString = 0x19, kStrans = 0x1A,
    kAngle = 0x1C, kPathType = 0x21,
};

// The fourth byte of a record. Nothing checks that it fits the payload; each caller must pair it
// with what it writes.
enum DataType : uint8_t {
    kNoData = 0, kBitArray = 1, kInt16 = 2, kInt32 = 3, kReal8 = 5, kAscii = 6,
};

struct Point {
    int32_t x, y;
};

// Buffered big-endian record writer; one fwrite per few megabytes.
class GdsWriter {
public:
    // The file is borrowed: main opens and closes it.
    explicit GdsWriter(std::FILE *file) : file_(file), buffer_(kBufferSize) {}
    // A failure here can no longer be reported, so main flushes and asks ok() before the writer
    // goes.
    ~GdsWriter() { Flush(); }

    bool ok() const { return ok_; }

    void Flush()
    {
        // With nothing buffered no write happens; a short write counts as a failure.
        if (used_ && std::fwrite(buffer_.data(), 1, used_, file_) != used_)
            ok_ = false;
        // Reset even after a failure, so the buffer has room again and the generator can run on to
        // its end.
        used_ = 0;
    }

    void Empty(RecordType type) { Begin(type, kNoData, 0); }

    void Int16(RecordType type, DataType dataType, int16_t value)
    {
        Begin(type, dataType, 2);
        Put16(static_cast<uint16_t>(value));
    }

    void Int16s(RecordType type, const int16_t *values, size_t count)
    {
        Begin(type, kInt16, count * 2);
        for (size_t i = 0; i < count; ++i)
            Put16(static_cast<uint16_t>(values[i]));
    }

    void Int32(RecordType type, int32_t value)
    {
        Begin(type, kInt32, 4);
        Put32(static_cast<uint32_t>(value));
    }

    void Reals(RecordType type, const double *values, size_t count)
    {
        Begin(type, kReal8, count * 8);
        for (size_t i = 0; i < count; ++i)
            PutReal8(values[i]);
    }

    // Odd-length strings get one NUL: record lengths must be even.
    void String(RecordType type, const std::string &text)
    {
        // Rounds up to even: 3 characters take 4 bytes, 10 stay 10.
        const size_t padded = (text.size() + 1) & ~size_t(1);
        Begin(type, kAscii, padded);
        std::memcpy(&buffer_[used_], text.data(), text.size());
        used_ += text.size();
        if (padded != text.size())
            buffer_[used_++] = 0;
    }

    void Xy(const Point *points, size_t count)
    {
        Begin(kXy, kInt32, count * 8);
        for (size_t i = 0; i < count; ++i) {
            Put32(static_cast<uint32_t>(points[i].x));
            Put32(static_cast<uint32_t>(points[i].y));
        }
    }

    // Creation and modification times, fixed so the output is reproducible.
    void Times(RecordType type)
    {
        const int16_t times[12] = {2024, 1, 1, 0, 0, 0, 2024, 1, 1, 0, 0, 0};
        Int16s(type, times, 12);
    }

private:
    static constexpr size_t kBufferSize = 4u << 20;
    static constexpr size_t kMaxRecord = 65536;

    // Starts a record and leaves room for its payload. The caller must then put exactly `payload`
    // bytes: the Put functions check no space, and a reader finds the next record by the length
    // written here.
    void Begin(RecordType type, DataType dataType, size_t payload)
    {
        const size_t length = payload + 4;
        // 65535 bytes leave room for 8191 points in one kXy record (65532 bytes).
        if (length > 0xFFFF) {
            std::fprintf(stderr, "gdsgen: record of %zu bytes is too long\n", length);
            ok_ = false;
        }
        // Flushes between records only, once more than 4,128,768 bytes are filled, so no record
        // has to be split.
        if (used_ + kMaxRecord > buffer_.size())
            Flush();
        Put16(static_cast<uint16_t>(length));
        buffer_[used_++] = type;
        buffer_[used_++] = dataType;
    }

    // Shifts put the high byte first on any host: 600 becomes 02 58.
    void Put16(uint16_t v)
    {
        buffer_[used_++] = static_cast<unsigned char>(v >> 8);
        buffer_[used_++] = static_cast<unsigned char>(v);
    }

    void Put32(uint32_t v)
    {
        buffer_[used_++] = static_cast<unsigned char>(v >> 24);
        buffer_[used_++] = static_cast<unsigned char>(v >> 16);
        buffer_[used_++] = static_cast<unsigned char>(v >> 8);
        buffer_[used_++] = static_cast<unsigned char>(v);
    }

    // GDSII real: sign bit, excess-64 base-16 exponent, 56-bit mantissa.
    void PutReal8(double value)
    {
        // Zero keeps all bits clear; the scaling loop below would never end for it.
        uint64_t bits = 0;
        if (value != 0) {
            uint64_t sign = 0;
            if (value < 0) {
                sign = 1;
                value = -value;
            }
            // Scales value into [1/16, 1) by powers of 16, so that value * 16^(exponent - 64)
            // stays the number. 90 is divided twice: 0.3515625 with exponent 66, written as 42 5A
            // and six zero bytes.
            int exponent = 64;
            while (value >= 1) {
                value /= 16;
                ++exponent;
            }
            while (value < 1.0 / 16) {
                value *= 16;
                --exponent;
            }
            uint64_t mantissa = static_cast<uint64_t>(std::llround(std::ldexp(value, 56)));
            if (mantissa >> 56) { // rounded up to 1.0
                mantissa >>= 4;
                ++exponent;
            }
            bits = (sign << 63) | (static_cast<uint64_t>(exponent) << 56) | (mantissa & 0x00FFFFFFFFFFFFFFull);
        }
        for (int shift = 56; shift >= 0; shift -= 8)
            buffer_[used_++] = static_cast<unsigned char>(bits >> shift);
    }

    std::FILE *file_;
    std::vector<unsigned char> buffer_;
    size_t used_ = 0;
    bool ok_ = true;
};

// splitmix64: tiny, fast, and the same sequence on every platform.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    // Each call moves the state on by a fixed odd step and scrambles a copy of it; the wrap-around
    // of unsigned 64-bit arithmetic is part of the method.
    uint64_t Next()
    {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [lo, hi].
    int32_t Between(int32_t lo, int32_t hi)
    {
        // Needs hi >= lo. Between(0, 3) takes the remainder by 4. Each call uses up one number, so
        // adding, dropping or moving a call changes everything drawn after it.
        return lo + static_cast<int32_t>(Next() % static_cast<uint64_t>(hi - lo + 1));
    }

private:
    uint64_t state_;
};

// Leaves the library open: the generator adds its structures and then kEndLib.
void BeginLibrary(GdsWriter &out, const std::string &name)
{
    out.Int16(kHeader, kInt16, 600);
    out.Times(kBgnLib);
    out.String(kLibName, name);
    // First the database unit in user units, then the same unit in metres.
    const double units[2] = {0.001, 1e-9}; // 1 nm database unit, 1 µm user unit
    out.Reals(kUnits, units, 2);
}

void BeginStructure(GdsWriter &out, const std::string &name)
{
    out.Times(kBgnStr);
    out.String(kStrName, name);
}

// The points must already be closed, the last equal to the first; nothing is added here.
void Boundary(GdsWriter &out, int16_t layer, int16_t dataType, const Point *points, size_t count)
{
    out.Empty(kBoundary);
    out.Int16(kLayer, kInt16, layer);
    out.Int16(kDataType, kInt16, dataType);
    out.Xy(points, count);
    out.Empty(kEndEl);
}

// Closed rectangle: five points, the first repeated.
void Rectangle(GdsWriter &out, int16_t layer, int32_t x, int32_t y, int32_t w, int32_t h)
{
    const Point points[5] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}, {x, y}};
    Boundary(out, layer, 0, points, 5);
}

void WriteFlat(GdsWriter &out)
{
    Random random(1);
    BeginLibrary(out, "FLAT");
    BeginStructure(out, "TOP");
    // 2000 x 1000 sites at 2 µm pitch, one rectangle each.
    for (int32_t row = 0; row < 1000; ++row) {
        for (int32_t column = 0; column < 2000; ++column) {
            const int16_t layer = static_cast<int16_t>(random.Between(0, 19));
            // An offset of at most 500 plus a size of at most 1400 ends at 1900, so neighbours in
            // the 2000 pitch stay at least 100 apart.
            Rectangle(out, layer, column * 2000 + random.Between(0, 500), row * 2000 + random.Between(0, 500),
                      random.Between(100, 1400), random.Between(100, 1400));
        }
    }
    out.Empty(kEndStr);
    out.Empty(kEndLib);
}

// Used for the definitions and the references alike, so the names match. Index 42 gives
// LEAF_00042.
std::string LeafName(int index)
{
    char name[16];
    std::snprintf(name, sizeof name, "LEAF_%05d", index);
    return name;
}

// Draws from the caller's Random, so the content of a leaf depends on all leaves written before
// it.
void WriteLeaf(GdsWriter &out, Random &random, int index)
{
    BeginStructure(out, LeafName(index));
    const int count = random.Between(100, 300);
    // Shared by all kinds; the closed L shape needs the most, 7 points.
    Point points[12];
    for (int i = 0; i < count; ++i) {
        const int16_t layer = static_cast<int16_t>(random.Between(0, 19));
        const int32_t x = random.Between(0, 9000), y = random.Between(0, 9000);
        const int kind = random.Between(0, 99);
        if (kind < 50) {
            Rectangle(out, layer, x, y, random.Between(20, 1000), random.Between(20, 1000));
        } else if (kind < 65) {
            // Rectilinear L or U shape, closed.
            const int32_t w = random.Between(40, 1000), h = random.Between(40, 1000);
            // The upper right quarter is cut out, which makes an L. For w = 100 and h = 60 the
            // inner corner lies at (x + 50, y + 30).
            const int32_t notchW = w / 2, notchH = h / 2;
            size_t n = 0;
            points[n++] = {x, y};
            points[n++] = {x + w, y};
            points[n++] = {x + w, y + notchH};
            points[n++] = {x + notchW, y + notchH};
            points[n++] = {x + notchW, y + h};
            points[n++] = {x, y + h};
            points[n++] = {x, y};
            Boundary(out, layer, 1, points, n);
        } else if (kind < 88) {
            // Manhattan wire of 2..4 points.
            const int bends = random.Between(2, 4);
            Point p{x, y};
            for (int k = 0; k < bends; ++k) {
                // Stored before the move, so the move after the last point goes unused but still
                // takes a number from random. Even steps run along x, odd ones along y.
                points[k] = p;
                if (k % 2 == 0)
                    p.x += random.Between(-1000, 1000);
                else
                    p.y += random.Between(-1000, 1000);
            }
            out.Empty(kPath);
            out.Int16(kLayer, kInt16, layer);
            out.Int16(kDataType, kInt16, 0);
            out.Int16(kPathType, kInt16, static_cast<int16_t>(random.Between(0, 2)));
            out.Int32(kWidth, random.Between(10, 200));
            out.Xy(points, static_cast<size_t>(bends));
            out.Empty(kEndEl);
        } else {
            char label[16];
            std::snprintf(label, sizeof label, "N%d", random.Between(0, 99999));
            points[0] = {x, y};
            out.Empty(kText);
            out.Int16(kLayer, kInt16, layer);
            out.Int16(kTextType, kInt16, 0);
            out.Int16(kPresentation, kBitArray, 5); // centred
            out.Xy(points, 1);
            out.String(kString, label);
            out.Empty(kEndEl);
        }
    }
    out.Empty(kEndStr);
}

void WriteHier(GdsWriter &out)
{
    const int kLeaves = 20000;
    Random random(2);
    BeginLibrary(out, "HIER");
    for (int i = 0; i < kLeaves; ++i)
        WriteLeaf(out, random, i);

    BeginStructure(out, "TOP");
    // 500 x 400 placements at 12 µm pitch; each leaf is placed ten times,
    // scattered (7919 is prime to 20,000), so the top is the only top cell.
    for (int32_t row = 0; row < 400; ++row) {
        for (int32_t column = 0; column < 500; ++column) {
            const Point at{column * 12000, row * 12000};
            const int placement = row * 500 + column;
            out.Empty(kSref);
            // Placements 1, 2 and 3 take leaves 7919, 15838 and 3757.
            out.String(kSname, LeafName(static_cast<int>((placement * 7919LL) % kLeaves)));
            // About one placement in four is turned by 90 degrees. The kStrans word has no bit
            // set, so nothing is mirrored, and it goes before the angle.
            if (random.Between(0, 3) == 0) {
                out.Int16(kStrans, kBitArray, 0);
                const double angle = 90;
                out.Reals(kAngle, &angle, 1);
            }
            out.Xy(&at, 1);
            out.Empty(kEndEl);
        }
    }
    // Arrays of 10 x 10 below the placements.
    for (int32_t i = 0; i < 20; ++i) {
        // An array is 120,000 wide and the next starts 130,000 on. It spans y from -130,000 to
        // -10,000, below the first row of placements at 0.
        const int32_t x = i * 130000, y = -130000;
        // The origin, then the origin moved by all ten columns, then by all ten rows; a reader
        // divides by the counts to get the 12,000 step.
        const Point corners[3] = {{x, y}, {x + 10 * 12000, y}, {x, y + 10 * 12000}};
        const int16_t colRow[2] = {10, 10};
        out.Empty(kAref);
        out.String(kSname, LeafName(random.Between(0, kLeaves - 1)));
        out.Int16s(kColRow, colRow, 2);
        out.Xy(corners, 3);
        out.Empty(kEndEl);
    }
    out.Empty(kEndStr);
    out.Empty(kEndLib);
}

void WritePoly(GdsWriter &out)
{
    const double kPi = 3.14159265358979323846;
    Random random(3);
    BeginLibrary(out, "POLY");
    BeginStructure(out, "TOP");
    std::vector<Point> points;
    // 500 x 400 sites at 2 µm pitch; star-shaped, so never self-intersecting.
    for (int32_t row = 0; row < 400; ++row) {
        for (int32_t column = 0; column < 500; ++column) {
            const int vertices = random.Between(50, 200);
            // Centre of the site. The radius is at most 950, so a shape keeps at least 50 from
            // each edge of its 2000 square.
            const int32_t cx = column * 2000 + 1000, cy = row * 2000 + 1000;
            points.clear();
            for (int k = 0; k < vertices; ++k) {
                const double angle = 2 * kPi * k / vertices;
                const double radius = random.Between(500, 950);
                points.push_back({cx + static_cast<int32_t>(std::lround(radius * std::cos(angle))),
                                  cy + static_cast<int32_t>(std::lround(radius * std::sin(angle)))});
            }
            // Closes the outline; 200 vertices give 201 points, a record of 1612 bytes.
            points.push_back(points.front());
            Boundary(out, static_cast<int16_t>(random.Between(0, 19)), 0, points.data(), points.size());
        }
    }
    out.Empty(kEndStr);
    out.Empty(kEndLib);
}

void WriteRects(GdsWriter &out)
{
    Random random(4);
    BeginLibrary(out, "RECTS");
    BeginStructure(out, "TOP");
    for (int i = 0; i < 1000000; ++i)
        Rectangle(out, 1, random.Between(0, 4000000), random.Between(0, 4000000), random.Between(500, 5000),
                  random.Between(500, 5000));
    out.Empty(kEndStr);
    out.Empty(kEndLib);
}

void WriteGeneral(GdsWriter &out)
{
    Random random(5);
    BeginLibrary(out, "GENERAL");
    BeginStructure(out, "TOP");
    Point points[9];
    for (int i = 0; i < 200000; ++i) {
        const int32_t x = random.Between(0, 2000000), y = random.Between(0, 2000000);
        size_t n = 0;
        if (i % 3 == 0) {
            // A 45-degree octagon.
            const int32_t a = random.Between(200, 2000), c = a / 3;
            const Point octagon[8] = {{x + c, y}, {x + a - c, y}, {x + a, y + c}, {x + a, y + a - c},
                                      {x + a - c, y + a}, {x + c, y + a}, {x, y + a - c}, {x, y + c}};
            for (const Point &p : octagon)
                points[n++] = p;
        } else {
            // A triangle or a convex quadrilateral at any angle, counter-clockwise.
            const int corners = i % 3 == 1 ? 3 : 4;
            for (int k = 0; k < corners; ++k) {
                const double angle = (k + random.Between(0, 80) / 100.0) * 2 * 3.14159265358979323846 / corners;
                const double radius = random.Between(300, 3000);
                points[n++] = {x + static_cast<int32_t>(std::lround(radius * std::cos(angle))),
                               y + static_cast<int32_t>(std::lround(radius * std::sin(angle)))};
            }
        }
        points[n++] = points[0];
        Boundary(out, 1, 0, points, n);
    }
    out.Empty(kEndStr);
    out.Empty(kEndLib);
}

// A placement record of `name` at `at`: turned by a quarter turn
// `quarters` and mirrored when asked.
void Place(GdsWriter &out, const std::string &name, Point at, int quarters, bool mirrored)
{
    out.Empty(kSref);
    out.String(kSname, name);
    if (quarters % 4 != 0 || mirrored) {
        out.Int16(kStrans, kBitArray, mirrored ? int16_t(0x8000) : int16_t(0));
        const double angle = 90.0 * (quarters % 4);
        out.Reals(kAngle, &angle, 1);
    }
    out.Xy(&at, 1);
    out.Empty(kEndEl);
}

void Array(GdsWriter &out, const std::string &name, Point at, int16_t columns, int16_t rows, int32_t pitch)
{
    const Point corners[3] = {at, {at.x + columns * pitch, at.y}, {at.x, at.y + rows * pitch}};
    const int16_t colRow[2] = {columns, rows};
    out.Empty(kAref);
    out.String(kSname, name);
    out.Int16s(kColRow, colRow, 2);
    out.Xy(corners, 3);
    out.Empty(kEndEl);
}

// 3,000 distinct leaves; 300 blocks, each placing 10 leaves turned and
// mirrored every way and an array of a leaf; 100 tiles, each an array of
// blocks (arrays of arrays) and 3 blocks placed turned; a top cell placing
// the tiles turned and mirrored on a grid: 3,401 cells.
void WriteTurned(GdsWriter &out)
{
    const int kLeaves = 3000, kBlocks = 300, kTiles = 100;
    Random random(6);
    BeginLibrary(out, "TURNED");
    for (int i = 0; i < kLeaves; ++i)
        WriteLeaf(out, random, i);
    const auto blockName = [](int i) { return "BLOCK" + std::to_string(i); };
    const auto tileName = [](int i) { return "TILE" + std::to_string(i); };
    for (int b = 0; b < kBlocks; ++b) {
        BeginStructure(out, blockName(b));
        for (int k = 0; k < 10; ++k)
            Place(out, LeafName(random.Between(0, kLeaves - 1)), {(k % 5) * 12000, (k / 5) * 12000}, k % 4, k % 3 == 0);
        Array(out, LeafName(random.Between(0, kLeaves - 1)), {0, 24000}, 4, 2, 12000);
        out.Empty(kEndStr);
    }
    for (int t = 0; t < kTiles; ++t) {
        BeginStructure(out, tileName(t));
        Array(out, blockName(random.Between(0, kBlocks - 1)), {0, 0}, 3, 3, 70000);
        for (int k = 0; k < 3; ++k)
            Place(out, blockName(random.Between(0, kBlocks - 1)), {210000 + k * 70000, 70000}, k + 1, k == 1);
        out.Empty(kEndStr);
    }
    BeginStructure(out, "TOP");
    for (int row = 0; row < 12; ++row)
        for (int column = 0; column < 12; ++column)
            Place(out, tileName(random.Between(0, kTiles - 1)), {column * 450000, row * 450000}, (row + column) % 4,
                  (row * 12 + column) % 5 == 0);
    out.Empty(kEndStr);
    out.Empty(kEndLib);
}

// A wire of `count` points with its width and path type.
void Wire(GdsWriter &out, int16_t layer, int16_t dataType, const Point *points, size_t count, int32_t width,
          int16_t pathType)
{
    out.Empty(kPath);
    out.Int16(kLayer, kInt16, layer);
    out.Int16(kDataType, kInt16, dataType);
    out.Int16(kPathType, kInt16, pathType);
    out.Int32(kWidth, width);
    out.Xy(points, count);
    out.Empty(kEndEl);
}

void Label(GdsWriter &out, int16_t layer, Point at, const std::string &text)
{
    out.Empty(kText);
    out.Int16(kLayer, kInt16, layer);
    out.Int16(kTextType, kInt16, 0);
    out.Xy(&at, 1);
    out.String(kString, text);
    out.Empty(kEndEl);
}

// Deep hierarchies: a chain CHAIN_0 .. CHAIN_1999, each with 20 shapes and
// a placement of the one before it (a quarter turn every 7th, mirrored
// every 11th); and FRACT_0 .. FRACT_14, each placing the one below at the
// four corners of a square twice its size, over a leaf of 20 shapes.
void WriteDeep(GdsWriter &out)
{
    Random random(7);
    BeginLibrary(out, "DEEP");
    const auto chainName = [](int i) { return "CHAIN_" + std::to_string(i); };
    for (int i = 0; i < 2000; ++i) {
        BeginStructure(out, chainName(i));
        for (int k = 0; k < 20; ++k)
            Rectangle(out, static_cast<int16_t>(random.Between(0, 9)), random.Between(0, 20000),
                      random.Between(0, 20000), random.Between(100, 2000), random.Between(100, 2000));
        if (i > 0)
            Place(out, chainName(i - 1), {random.Between(0, 300), random.Between(0, 300)}, i % 7 == 0 ? 1 : 0,
                  i % 11 == 0);
        out.Empty(kEndStr);
    }
    const auto fractName = [](int i) { return "FRACT_" + std::to_string(i); };
    BeginStructure(out, fractName(0));
    for (int k = 0; k < 20; ++k) {
        const Point wire[3] = {{random.Between(0, 800), random.Between(0, 800)}, {random.Between(0, 800), 0}, {1000, 1000}};
        if (k % 2)
            Wire(out, static_cast<int16_t>(10 + k % 3), 0, wire, 3, 40, 0);
        else
            Rectangle(out, static_cast<int16_t>(10 + k % 3), random.Between(0, 900), random.Between(0, 900), 60, 60);
    }
    out.Empty(kEndStr);
    int32_t size = 1000;
    for (int i = 1; i <= 14; ++i) {
        BeginStructure(out, fractName(i));
        Place(out, fractName(i - 1), {0, 0}, 0, false);
        Place(out, fractName(i - 1), {size, 0}, 0, false);
        Place(out, fractName(i - 1), {0, 2 * size}, 3, false);
        Place(out, fractName(i - 1), {2 * size, size}, 0, true);
        out.Empty(kEndStr);
        size *= 2;
    }
    BeginStructure(out, "TOP");
    Place(out, chainName(1999), {0, 0}, 0, false);
    Place(out, fractName(14), {30000, 0}, 0, false);
    out.Empty(kEndStr);
    out.Empty(kEndLib);
}

// One flat structure of 4,000,000 shapes on 1000 x 1000 sites: half
// rectangles, a quarter wide paths of 2..5 points, an eighth slanted
// polygons of 5..9 points, an eighth texts.
void WriteHuge(GdsWriter &out)
{
    const double kPi = 3.14159265358979323846;
    Random random(8);
    BeginLibrary(out, "HUGE");
    BeginStructure(out, "TOP");
    Point points[10];
    for (int32_t row = 0; row < 1000; ++row)
        for (int32_t column = 0; column < 1000; ++column)
            for (int k = 0; k < 4; ++k) {
                const int32_t x = column * 3000 + random.Between(0, 2000), y = row * 3000 + random.Between(0, 2000);
                const int16_t layer = static_cast<int16_t>(random.Between(1, 15));
                const int16_t dataType = static_cast<int16_t>(random.Between(0, 1));
                const int kind = random.Between(0, 7);
                if (kind < 4) {
                    const Point box[5] = {{x, y}, {x + random.Between(50, 900), y}, {x + random.Between(50, 900), y + 500},
                                          {x, y + 500}, {x, y}};
                    Point rect[5] = {box[0], box[1], {box[1].x, box[2].y}, box[3], box[0]};
                    Boundary(out, layer, dataType, rect, 5);
                } else if (kind < 6) {
                    const int count = random.Between(2, 5);
                    Point p{x, y};
                    for (int i = 0; i < count; ++i) {
                        points[i] = p;
                        p.x += random.Between(-600, 600);
                        p.y += random.Between(-600, 600);
                    }
                    Wire(out, layer, dataType, points, static_cast<size_t>(count), random.Between(20, 200),
                         static_cast<int16_t>(random.Between(0, 2)));
                } else if (kind < 7) {
                    const int count = random.Between(5, 9);
                    for (int i = 0; i < count; ++i) {
                        const double angle = 2 * kPi * i / count + 0.3;
                        const double radius = random.Between(200, 600);
                        points[i] = {x + static_cast<int32_t>(std::lround(radius * std::cos(angle))),
                                     y + static_cast<int32_t>(std::lround(radius * std::sin(angle)))};
                    }
                    points[count] = points[0];
                    Boundary(out, layer, dataType, points, static_cast<size_t>(count + 1));
                } else {
                    Label(out, layer, {x, y}, "n" + std::to_string(random.Between(0, 999999)));
                }
            }
    out.Empty(kEndStr);
    out.Empty(kEndLib);
}

// 100,000 distinct structures of 10..30 rectangles and wires, each
// placed once by TOP on a 400 x 250 grid.
void WriteCells(GdsWriter &out)
{
    Random random(9);
    BeginLibrary(out, "CELLS");
    char name[24];
    for (int i = 0; i < 100000; ++i) {
        std::snprintf(name, sizeof name, "CELL_%06d", i);
        BeginStructure(out, name);
        const int count = random.Between(10, 30);
        for (int k = 0; k < count; ++k) {
            const int16_t layer = static_cast<int16_t>(random.Between(0, 11));
            const int32_t x = random.Between(0, 8000), y = random.Between(0, 8000);
            if (k % 3) {
                Rectangle(out, layer, x, y, random.Between(50, 2000), random.Between(50, 2000));
            } else {
                const Point wire[3] = {{x, y}, {x + random.Between(-2000, 2000), y}, {x, y + random.Between(-2000, 2000)}};
                Wire(out, layer, 0, wire, 3, random.Between(20, 300), 0);
            }
        }
        out.Empty(kEndStr);
    }
    BeginStructure(out, "TOP");
    for (int i = 0; i < 100000; ++i) {
        std::snprintf(name, sizeof name, "CELL_%06d", i);
        Place(out, name, {(i % 400) * 10000, (i / 400) * 10000}, i % 4, i % 3 == 0);
    }
    out.Empty(kEndStr);
    out.Empty(kEndLib);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: gdsgen flat|hier|poly|rects|general|turned|deep|huge|cells OUTFILE\n");
        return 2;
    }
    const std::string kind = argv[1];
    void (*write)(GdsWriter &) = nullptr;
    if (kind == "flat")
        write = WriteFlat;
    else if (kind == "hier")
        write = WriteHier;
    else if (kind == "poly")
        write = WritePoly;
    else if (kind == "rects")
        write = WriteRects;
    else if (kind == "general")
        write = WriteGeneral;
    else if (kind == "turned")
        write = WriteTurned;
    else if (kind == "deep")
        write = WriteDeep;
    else if (kind == "huge")
        write = WriteHuge;
    else if (kind == "cells")
        write = WriteCells;
    else {
        std::fprintf(stderr, "gdsgen: unknown kind '%s' (flat, hier, poly, rects, general, turned, deep, huge or cells)\n", argv[1]);
        return 2;
    }
    std::FILE *file = std::fopen(argv[2], "wb");
    if (!file) {
        std::perror(argv[2]);
        return 1;
    }
    bool ok;
    {
        GdsWriter out(file);
        write(out);
        out.Flush();
        ok = out.ok();
    }
    if (std::fclose(file) != 0)
        ok = false;
    if (!ok) {
        std::fprintf(stderr, "gdsgen: writing '%s' failed\n", argv[2]);
        return 1;
    }
    return 0;
}
