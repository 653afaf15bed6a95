#include "GDSIIBinaryWriter.h"

#include "GdsRecords.h"
#include "Layout.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <initializer_list>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <zlib.h>

namespace gds {

void DoubleToReal8(double value, unsigned char bytes[8])
{
    std::memset(bytes, 0, 8);
    const unsigned char sign = std::signbit(value) ? 0x80 : 0x00;
    if (std::isnan(value))
        return;
    if (value == 0.0) {
        bytes[0] = sign; // keeps -0.0, which the reader makes of a signed zero
        return;
    }
    const double magnitude = std::fabs(value);
    int exponent2 = 0;
    if (!std::isinf(magnitude))
        std::frexp(magnitude, &exponent2); // magnitude = f * 2^exponent2, f in [0.5, 1)
    // The smallest base-16 exponent with magnitude / 16^E below 1; the
    // fraction then starts with a non-zero hex digit.
    int exponent16 = exponent2 > 0 ? (exponent2 + 3) / 4 : exponent2 / 4;
    uint64_t mantissa;
    if (std::isinf(magnitude) || exponent16 > 63) {
        exponent16 = 63;
        mantissa = (uint64_t(1) << 56) - 1;
    } else if (exponent16 < -64) {
        // Below the normalized range: a leading zero digit, rounded.
        exponent16 = -64;
        mantissa = static_cast<uint64_t>(std::nearbyint(std::ldexp(magnitude, 56 + 256)));
        if (mantissa == 0) {
            bytes[0] = sign;
            return;
        }
    } else {
        // Exact: a double has 53 significant bits, the mantissa holds 56,
        // and the hex shift leaves at most 3 of them unused.
        mantissa = static_cast<uint64_t>(std::ldexp(magnitude, 56 - 4 * exponent16));
    }
    bytes[0] = static_cast<unsigned char>(sign | (exponent16 + 64));
    for (int i = 7; i >= 1; --i) {
        bytes[i] = static_cast<unsigned char>(mantissa & 0xFF);
        mantissa >>= 8;
    }
}

} // namespace gds

namespace {

using gds::RecordType;

constexpr size_t kBlockSize = size_t(1) << 20;
// Record lengths are even and at most 65534 bytes with the 4-byte header.
constexpr size_t kMaxPayload = 65530;
constexpr size_t kMaxPointsPerXy = kMaxPayload / 8; // 8191

// The data type byte of each record, as the stream format fixes it per
// record type; other readers check it.
enum DataType : uint8_t { NoData = 0, BitArray = 1, Int2 = 2, Int4 = 3, Real8 = 5, Ascii = 6 };

// Records go into one block that is written out whenever the next record
// would not fit, compressed on the way when asked; a failed write or a
// refused value sets `failed`, after which nothing more is written.
class RecordSink {
public:
    RecordSink(int fd, bool compress) : fd(fd), block(new unsigned char[kBlockSize])
    {
        if (!compress)
            return;
        // A gzip stream (16 + MAX_WBITS) at zlib's fastest level: about five
        // times faster than its default here, for a file a fifth larger.
        deflater.reset(new z_stream{});
        if (deflateInit2(deflater.get(), Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
            deflater.reset();
            failed = true;
            return;
        }
        compressed.reset(new unsigned char[kBlockSize]);
    }
    ~RecordSink()
    {
        if (deflater)
            deflateEnd(deflater.get());
    }

    bool failed = false;

    bool Finish() { return Flush() && Deflate(Z_FINISH) && !failed; }

    void Empty(RecordType type) { Header(type, NoData, 0); }

    void Int16(RecordType type, int16_t value)
    {
        if (Header(type, Int2, 2))
            Put16(static_cast<uint16_t>(value));
    }

    // STRANS and PRESENTATION: flags in a 2-byte bit array.
    void Bits(RecordType type, int16_t value)
    {
        if (Header(type, BitArray, 2))
            Put16(static_cast<uint16_t>(value));
    }

    void Int16Pair(RecordType type, int16_t first, int16_t second)
    {
        if (Header(type, Int2, 4)) {
            Put16(static_cast<uint16_t>(first));
            Put16(static_cast<uint16_t>(second));
        }
    }

    void Int32(RecordType type, int32_t value)
    {
        if (Header(type, Int4, 4))
            Put32(static_cast<uint32_t>(value));
    }

    void Real8s(RecordType type, std::initializer_list<double> values)
    {
        if (!Header(type, Real8, 8 * values.size()))
            return;
        for (double value : values) {
            gds::DoubleToReal8(value, block.get() + used);
            used += 8;
        }
    }

    // Padded with one NUL to an even length; refused when no record holds it.
    void String(RecordType type, const std::string &text)
    {
        const size_t padded = text.size() + (text.size() & 1);
        if (padded > kMaxPayload) {
            failed = true;
            return;
        }
        if (!Header(type, Ascii, padded))
            return;
        std::memcpy(block.get() + used, text.data(), text.size());
        used += text.size();
        if (padded != text.size())
            block[used++] = 0;
    }

    // The twelve 2-byte integers of BGNLIB and BGNSTR: modification and
    // access time, both the time of writing.
    void Dates(RecordType type, const int16_t (&time)[6])
    {
        if (!Header(type, Int2, 24))
            return;
        for (int copy = 0; copy < 2; ++copy)
            for (int16_t value : time)
                Put16(static_cast<uint16_t>(value));
    }

    void Xy(const Point *points, size_t count)
    {
        do {
            const size_t n = count < kMaxPointsPerXy ? count : kMaxPointsPerXy;
            if (!Header(RecordType::XY, Int4, 8 * n))
                return;
            unsigned char *out = block.get() + used;
            for (size_t i = 0; i < n; ++i, out += 8) {
                const uint32_t x = __builtin_bswap32(static_cast<uint32_t>(points[i].x));
                const uint32_t y = __builtin_bswap32(static_cast<uint32_t>(points[i].y));
                std::memcpy(out, &x, 4);
                std::memcpy(out + 4, &y, 4);
            }
            used += 8 * n;
            points += n;
            count -= n;
        } while (count > 0);
    }

private:
    bool Header(RecordType type, uint8_t dataType, size_t payload)
    {
        if (failed)
            return false;
        if (used + 4 + payload > kBlockSize && !Flush())
            return false;
        const size_t length = 4 + payload;
        unsigned char *out = block.get() + used;
        out[0] = static_cast<unsigned char>(length >> 8);
        out[1] = static_cast<unsigned char>(length & 0xFF);
        out[2] = static_cast<unsigned char>(type);
        out[3] = dataType;
        used += 4;
        return true;
    }

    void Put16(uint16_t value)
    {
        block[used++] = static_cast<unsigned char>(value >> 8);
        block[used++] = static_cast<unsigned char>(value & 0xFF);
    }

    void Put32(uint32_t value)
    {
        value = __builtin_bswap32(value);
        std::memcpy(block.get() + used, &value, 4);
        used += 4;
    }

    bool Flush()
    {
        if (failed)
            return false;
        if (deflater) {
            deflater->next_in = block.get();
            deflater->avail_in = static_cast<uInt>(used);
            used = 0;
            return Deflate(Z_NO_FLUSH);
        }
        const bool written = WriteAll(block.get(), used);
        used = 0;
        return written;
    }

    // Compresses what waits in the deflater and writes it; with Z_FINISH,
    // also the end of the gzip stream. True without a deflater.
    bool Deflate(int flush)
    {
        if (!deflater || failed)
            return !failed;
        for (;;) {
            deflater->next_out = compressed.get();
            deflater->avail_out = static_cast<uInt>(kBlockSize);
            const int result = deflate(deflater.get(), flush);
            if (result == Z_STREAM_ERROR || !WriteAll(compressed.get(), kBlockSize - deflater->avail_out)) {
                failed = true;
                return false;
            }
            if (flush == Z_FINISH ? result == Z_STREAM_END : deflater->avail_in == 0 && deflater->avail_out != 0)
                return true;
        }
    }

    bool WriteAll(const unsigned char *bytes, size_t count)
    {
        size_t done = 0;
        while (done < count) {
            const ssize_t n = ::write(fd, bytes + done, count - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                failed = true;
                return false;
            }
            done += static_cast<size_t>(n);
        }
        return true;
    }

    int fd;
    std::unique_ptr<unsigned char[]> block;
    size_t used = 0;
    std::unique_ptr<z_stream> deflater;
    std::unique_ptr<unsigned char[]> compressed;
};

// Whether the name asks for a compressed file: it ends in ".gz", in any case.
bool NamesCompressedFile(const std::string &fileName)
{
    if (fileName.size() < 3)
        return false;
    const std::string end = fileName.substr(fileName.size() - 3);
    return end[0] == '.' && (end[1] == 'g' || end[1] == 'G') && (end[2] == 'z' || end[2] == 'Z');
}

void WriteTransform(RecordSink &sink, int16_t strans, double magnification, double angle)
{
    if (strans == 0 && magnification == 1.0 && angle == 0.0)
        return;
    sink.Bits(RecordType::STRANS, strans);
    if (magnification != 1.0)
        sink.Real8s(RecordType::MAG, {magnification});
    if (angle != 0.0)
        sink.Real8s(RecordType::ANGLE, {angle});
}

// One XY record per point: the reader takes one point from each.
void WriteAnchorPoints(RecordSink &sink, const Geometry &geometry)
{
    if (geometry.points.empty())
        sink.Xy(nullptr, 0);
    for (const Point &point : geometry.points)
        sink.Xy(&point, 1);
}

void WriteAllPoints(RecordSink &sink, const Geometry &geometry)
{
    sink.Xy(geometry.points.data(), geometry.points.size());
}

bool WriteGeometry(RecordSink &sink, const Geometry &geometry)
{
    switch (geometry.kind) {
    case BOUNDARY: {
        const auto &g = static_cast<const BoundaryGeometry &>(geometry);
        sink.Empty(RecordType::BOUNDARY);
        sink.Int16(RecordType::LAYER, g.layer);
        sink.Int16(RecordType::DATATYPE, g.dataType);
        WriteAllPoints(sink, g);
        break;
    }
    case PATH: {
        const auto &g = static_cast<const PathGeometry &>(geometry);
        sink.Empty(RecordType::PATH);
        sink.Int16(RecordType::LAYER, g.layer);
        sink.Int16(RecordType::DATATYPE, g.dataType);
        if (g.pathType != 0)
            sink.Int16(RecordType::PATHTYPE, g.pathType);
        sink.Int32(RecordType::WIDTH, g.width);
        if (g.beginExtension != 0)
            sink.Int32(RecordType::BGNEXTN, g.beginExtension);
        if (g.endExtension != 0)
            sink.Int32(RecordType::ENDEXTN, g.endExtension);
        WriteAllPoints(sink, g);
        break;
    }
    case TEXT: {
        const auto &g = static_cast<const TextGeometry &>(geometry);
        sink.Empty(RecordType::TEXT);
        sink.Int16(RecordType::LAYER, g.layer);
        sink.Int16(RecordType::TEXTTYPE, g.textType);
        if (g.presentation != 0)
            sink.Bits(RecordType::PRESENTATION, g.presentation);
        if (g.pathType != 0)
            sink.Int16(RecordType::PATHTYPE, g.pathType);
        if (g.width != 0)
            sink.Int32(RecordType::WIDTH, g.width);
        WriteTransform(sink, g.strans, g.magnification, g.angle);
        WriteAnchorPoints(sink, g);
        sink.String(RecordType::STRING, g.text);
        break;
    }
    case BOX: {
        const auto &g = static_cast<const BoxGeometry &>(geometry);
        sink.Empty(RecordType::BOX);
        sink.Int16(RecordType::LAYER, g.layer);
        sink.Int16(RecordType::BOXTYPE, g.boxType);
        WriteAllPoints(sink, g);
        break;
    }
    case SREF: {
        const auto &g = static_cast<const SrefGeometry &>(geometry);
        sink.Empty(RecordType::SREF);
        sink.String(RecordType::SNAME, g.structureName);
        WriteTransform(sink, g.strans, g.magnification, g.angle);
        WriteAnchorPoints(sink, g);
        break;
    }
    case AREF: {
        const auto &g = static_cast<const ArefGeometry &>(geometry);
        sink.Empty(RecordType::AREF);
        sink.String(RecordType::SNAME, g.structureName);
        WriteTransform(sink, g.strans, g.magnification, g.angle);
        sink.Int16Pair(RecordType::COLROW, g.columns, g.rows);
        WriteAllPoints(sink, g);
        break;
    }
    default:
        return false;
    }
    for (const Property &property : geometry.properties) {
        sink.Int16(RecordType::PROPATTR, property.attribute);
        sink.String(RecordType::PROPVALUE, property.value);
    }
    sink.Empty(RecordType::ENDEL);
    return true;
}

bool WriteLayout(RecordSink &sink, const Layout &layout)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const int16_t time[6] = {static_cast<int16_t>(local.tm_year + 1900), static_cast<int16_t>(local.tm_mon + 1),
                             static_cast<int16_t>(local.tm_mday),        static_cast<int16_t>(local.tm_hour),
                             static_cast<int16_t>(local.tm_min),         static_cast<int16_t>(local.tm_sec)};

    for (const Library *library : layout.libraries) {
        sink.Int16(RecordType::HEADER, 600);
        sink.Dates(RecordType::BGNLIB, time);
        sink.String(RecordType::LIBNAME, library->name);
        sink.Real8s(RecordType::UNITS, {library->dbUnitInUserUnits, library->dbUnitInMeters});
        for (const Element *element : library->elements) {
            sink.Dates(RecordType::BGNSTR, time);
            sink.String(RecordType::STRNAME, element->name);
            for (const Geometry *geometry : element->geometries)
                if (!WriteGeometry(sink, *geometry))
                    return false;
            sink.Empty(RecordType::ENDSTR);
            if (sink.failed)
                return false;
        }
        sink.Empty(RecordType::ENDLIB);
    }
    return sink.Finish();
}

// A new file in the target's folder, so that the final rename stays within
// one file system; hidden and short-named, so that a target name near the
// length limit still leaves room for it.
int CreateTemporaryBeside(const std::filesystem::path &target, std::string &temporaryPath)
{
    static unsigned counter = 0;
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name =
            ".quenlo-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + ".gds.part";
        temporaryPath = (folder / name).string();
        const int fd = ::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

} // namespace

bool GDSIIBinaryWriter::Write(const Layout &layout, const std::string &fileName)
{
    if (layout.libraries.empty() || fileName.empty())
        return false;

    // The target is replaced by a rename, which would also replace a folder
    // entry, a device or a file marked read-only; refuse those first.
    mode_t keepMode = 0;
    struct stat existing {};
    if (::stat(fileName.c_str(), &existing) == 0) {
        if (!S_ISREG(existing.st_mode))
            return false;
        if ((existing.st_mode & 0222) == 0 || ::access(fileName.c_str(), W_OK) != 0)
            return false;
        keepMode = existing.st_mode & 07777;
    }

    std::string temporaryPath;
    const int fd = CreateTemporaryBeside(fileName, temporaryPath);
    if (fd < 0)
        return false;
    bool written = keepMode == 0 || ::fchmod(fd, keepMode) == 0;
    if (written) {
        try {
            RecordSink sink(fd, NamesCompressedFile(fileName));
            written = WriteLayout(sink, layout);
        } catch (...) {
            written = false; // no memory for the block
        }
    }
    // Errors of delayed writes (a full disk on a network file system) show
    // at close.
    written = ::close(fd) == 0 && written;
    written = written && ::rename(temporaryPath.c_str(), fileName.c_str()) == 0;
    if (!written)
        ::unlink(temporaryPath.c_str());
    return written;
}
