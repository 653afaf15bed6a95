#pragma once

// A small GDSII stream writer for test fixtures: records are appended to a
// byte vector exactly as given, so a test can also write what a well-behaved
// tool never would (records out of place, short payloads, bad lengths).

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

namespace gdsw {

using Bytes = std::vector<uint8_t>;

// Record types used by the fixtures. Scoped, as several share their names
// with geometry kinds.
enum class Rec : uint8_t {
    HEADER = 0x00,
    BGNLIB = 0x01,
    LIBNAME = 0x02,
    UNITS = 0x03,
    ENDLIB = 0x04,
    BGNSTR = 0x05,
    STRNAME = 0x06,
    ENDSTR = 0x07,
    BOUNDARY = 0x08,
    PATH = 0x09,
    SREF = 0x0A,
    AREF = 0x0B,
    TEXT = 0x0C,
    LAYER = 0x0D,
    DATATYPE = 0x0E,
    WIDTH = 0x0F,
    XY = 0x10,
    ENDEL = 0x11,
    SNAME = 0x12,
    COLROW = 0x13,
    NODE = 0x15,
    TEXTTYPE = 0x16,
    PRESENTATION = 0x17,
    STRING = 0x19,
    STRANS = 0x1A,
    MAG = 0x1B,
    ANGLE = 0x1C,
    PATHTYPE = 0x21,
    PROPATTR = 0x2B,
    PROPVALUE = 0x2C,
    BOX = 0x2D,
    BOXTYPE = 0x2E,
    BGNEXTN = 0x30,
    ENDEXTN = 0x31,
};

// GDSII data type codes, written in byte 3 of each header. The reader under
// test ignores them; they are set so that the files are also valid for
// other tools.
enum DataType : uint8_t { NoData = 0, BitArray = 1, Int2 = 2, Int4 = 3, Real8Type = 5, Ascii = 6 };

// Excess-64, base-16 real with a 56-bit mantissa. Exact for every double
// whose magnitude fits the format, since dividing by 16 loses no bits.
inline std::array<uint8_t, 8> EncodeReal8(double value)
{
    std::array<uint8_t, 8> out{};
    if (value == 0.0)
        return out;
    const uint8_t sign = value < 0 ? 0x80 : 0x00;
    double v = std::fabs(value);
    int exponent = 0;
    while (v >= 1.0) {
        v /= 16.0;
        ++exponent;
    }
    while (v < 1.0 / 16.0) {
        v *= 16.0;
        --exponent;
    }
    auto mantissa = static_cast<uint64_t>(std::ldexp(v, 56));
    out[0] = static_cast<uint8_t>(sign | (exponent + 64));
    for (int i = 7; i >= 1; --i) {
        out[i] = static_cast<uint8_t>(mantissa & 0xFF);
        mantissa >>= 8;
    }
    return out;
}

struct Pt {
    int32_t x;
    int32_t y;
};

class GdsWriter {
public:
    // A record with the given payload; the length field is computed.
    GdsWriter &Raw(Rec type, const Bytes &payload, uint8_t dataType = NoData)
    {
        if (payload.size() > 0xFFFF - 4)
            throw std::length_error("GDSII record payload too long");
        return RawWithLength(static_cast<uint16_t>(payload.size() + 4), type, payload, dataType);
    }
    // A record of a type that has no name here.
    GdsWriter &Raw(uint8_t type, const Bytes &payload) { return Raw(static_cast<Rec>(type), payload); }

    // A record header with any length field, followed by the given bytes.
    GdsWriter &RawWithLength(uint16_t lengthField, Rec type, const Bytes &payload, uint8_t dataType = NoData)
    {
        bytes.push_back(static_cast<uint8_t>(lengthField >> 8));
        bytes.push_back(static_cast<uint8_t>(lengthField & 0xFF));
        bytes.push_back(static_cast<uint8_t>(type));
        bytes.push_back(dataType);
        bytes.insert(bytes.end(), payload.begin(), payload.end());
        return *this;
    }

    GdsWriter &Empty(Rec type) { return Raw(type, {}); }

    GdsWriter &Int16(Rec type, std::initializer_list<int16_t> values)
    {
        Bytes payload;
        for (int16_t v : values)
            Put16(payload, static_cast<uint16_t>(v));
        return Raw(type, payload, Int2);
    }

    GdsWriter &Int32(Rec type, std::initializer_list<int32_t> values)
    {
        Bytes payload;
        for (int32_t v : values)
            Put32(payload, static_cast<uint32_t>(v));
        return Raw(type, payload, Int4);
    }

    GdsWriter &Real8(Rec type, std::initializer_list<double> values)
    {
        Bytes payload;
        for (double v : values) {
            const auto encoded = EncodeReal8(v);
            payload.insert(payload.end(), encoded.begin(), encoded.end());
        }
        return Raw(type, payload, Real8Type);
    }

    // A string padded with one NUL to an even length, as GDSII writes it.
    GdsWriter &String(Rec type, const std::string &text)
    {
        Bytes payload(text.begin(), text.end());
        if (payload.size() % 2)
            payload.push_back(0);
        return Raw(type, payload, Ascii);
    }

    // More points than one record holds (8,191) go on in further XY
    // records, as writers of large polygons do.
    GdsWriter &Xy(const std::vector<Pt> &points)
    {
        constexpr size_t perRecord = 8191;
        size_t at = 0;
        do {
            const size_t end = std::min(points.size(), at + perRecord);
            Bytes payload;
            payload.reserve((end - at) * 8);
            for (size_t k = at; k < end; ++k) {
                Put32(payload, static_cast<uint32_t>(points[k].x));
                Put32(payload, static_cast<uint32_t>(points[k].y));
            }
            Raw(Rec::XY, payload, Int4);
            at = end;
        } while (at < points.size());
        return *this;
    }

    // Library and structure frames with the usual header records.
    GdsWriter &Header() { return Int16(Rec::HEADER, {600}); }
    GdsWriter &BeginLibrary(const std::string &name)
    {
        Int16(Rec::BGNLIB, {124, 1, 2, 3, 4, 5, 124, 1, 2, 3, 4, 5});
        String(Rec::LIBNAME, name);
        // 0.001 user units and 1e-9 m per database unit, as tools write them.
        return Raw(Rec::UNITS, {0x3E, 0x41, 0x89, 0x37, 0x4B, 0xC6, 0xA7, 0xF0, 0x39, 0x44, 0xB8, 0x2F, 0xA0, 0x9B, 0x5A, 0x54},
                   Real8Type);
    }
    GdsWriter &EndLibrary() { return Empty(Rec::ENDLIB); }
    GdsWriter &BeginStructure(const std::string &name)
    {
        Int16(Rec::BGNSTR, {124, 1, 2, 3, 4, 5, 124, 1, 2, 3, 4, 5});
        return String(Rec::STRNAME, name);
    }
    GdsWriter &EndStructure() { return Empty(Rec::ENDSTR); }

    // Whole GDSII elements.
    GdsWriter &Boundary(int16_t layer, const std::vector<Pt> &points, int16_t dataType = 0)
    {
        Empty(Rec::BOUNDARY).Int16(Rec::LAYER, {layer}).Int16(Rec::DATATYPE, {dataType}).Xy(points);
        return Empty(Rec::ENDEL);
    }
    // A closed rectangle of five points.
    GdsWriter &Rect(int16_t layer, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
    {
        return Boundary(layer, {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}});
    }
    GdsWriter &Sref(const std::string &name, int32_t x, int32_t y)
    {
        Empty(Rec::SREF).String(Rec::SNAME, name).Xy({{x, y}});
        return Empty(Rec::ENDEL);
    }
    // An array of `columns` x `rows` placements: `origin`, the point past the
    // last column and the point past the last row, as GDSII stores them.
    GdsWriter &Aref(const std::string &name, int16_t columns, int16_t rows, Pt origin, Pt pastColumns, Pt pastRows)
    {
        Empty(Rec::AREF).String(Rec::SNAME, name).Int16(Rec::COLROW, {columns, rows});
        Xy({origin, pastColumns, pastRows});
        return Empty(Rec::ENDEL);
    }
    GdsWriter &Text(int16_t layer, const std::string &text, int32_t x, int32_t y)
    {
        Empty(Rec::TEXT).Int16(Rec::LAYER, {layer}).Int16(Rec::TEXTTYPE, {0}).Xy({{x, y}}).String(Rec::STRING, text);
        return Empty(Rec::ENDEL);
    }

    const Bytes &Data() const { return bytes; }
    size_t Size() const { return bytes.size(); }

private:
    static void Put16(Bytes &out, uint16_t v)
    {
        out.push_back(static_cast<uint8_t>(v >> 8));
        out.push_back(static_cast<uint8_t>(v & 0xFF));
    }
    static void Put32(Bytes &out, uint32_t v)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<uint8_t>((v >> shift) & 0xFF));
    }

    Bytes bytes;
};

} // namespace gdsw
