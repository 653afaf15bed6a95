#pragma once

// The byte side of the GDSII reader: hands out whole records from a byte
// source (the file, or its inflated data), reading it in large blocks into
// one reused buffer. Payload values are decoded in place; no allocation
// happens per record.

#include "ByteSource.h"
#include "LayoutLibraryApi.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace gds {

inline uint16_t BigEndian16(const unsigned char *p)
{
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

inline uint32_t BigEndian32(const unsigned char *p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return __builtin_bswap32(v);
}

struct Record {
    uint8_t type = 0;
    const unsigned char *payload = nullptr; // valid until the next record
    size_t length = 0;                      // payload bytes

    // A value that does not fit in the payload is absent: these answer false
    // and leave `value` alone. The integer ones are inline: the reader calls
    // them for every coordinate.
    bool Int16(size_t offset, int16_t &value) const
    {
        if (length < offset + 2)
            return false;
        value = static_cast<int16_t>(BigEndian16(payload + offset));
        return true;
    }
    bool Int32(size_t offset, int32_t &value) const
    {
        if (length < offset + 4)
            return false;
        value = static_cast<int32_t>(BigEndian32(payload + offset));
        return true;
    }
    bool Real8(size_t offset, double &value) const;
    // The payload up to its first NUL byte.
    std::string String() const;
};

// GDSII 8-byte real: sign bit, excess-64 base-16 exponent, 56-bit mantissa.
double Real8ToDouble(const unsigned char bytes[8]);

class RecordSource {
public:
    explicit RecordSource(ByteSource &source);

    // The next whole record. False at the end of the stream, when the stream
    // ends inside a record, or at a length field below 4 (no record can be
    // that short; files are often padded with zeros after ENDLIB).
    bool Next(Record &record)
    {
        // Inline for the usual case, a whole record already in the buffer.
        if (end - begin >= 4) {
            const unsigned char *head = buffer.get() + begin;
            const size_t total = BigEndian16(head);
            if (total >= 4 && end - begin >= total) {
                Take(head, total, record);
                return true;
            }
        }
        return NextRefilling(record);
    }

    // The type byte of the next record's header, or -1 when the data ends
    // before a whole header.
    int PeekType()
    {
        if (!Ensure(4))
            return -1;
        return buffer[begin + 2];
    }

    // Reports each block taken from the source to `callback` (bytes of the
    // file so far, `totalBytes`); a false answer ends the records as if the
    // source had.
    void WatchProgress(ReadProgressCallback callback, void *context, uint64_t totalBytes);
    // Whether a progress callback stopped the records.
    bool Cancelled() const { return cancelled; }
    // Whether the source itself ran out (rather than a short length field
    // or a cancel ending the records).
    bool ReachedEndOfStream() const { return exhausted && !cancelled; }
    // Bytes of the file taken so far.
    uint64_t BytesRead() const { return source.FilePosition(); }
    // Bytes handed out as records so far, or in the buffer: where a record
    // that the data ends inside begins.
    uint64_t RecordsEnd() const { return dataRead - (end - begin); }
    // Why the source ended early (empty when it did not).
    std::string SourceError() const { return source.Error(); }

private:
    bool NextRefilling(Record &record);
    bool Ensure(size_t bytes);
    void Take(const unsigned char *head, size_t total, Record &record)
    {
        record.type = head[2];
        record.payload = head + 4;
        record.length = total - 4;
        begin += total;
    }

    ByteSource &source;
    std::unique_ptr<unsigned char[]> buffer;
    size_t begin = 0; // first unread byte
    size_t end = 0;   // one past the last byte read
    bool exhausted = false;
    bool cancelled = false;
    uint64_t dataRead = 0;
    ReadProgressCallback progress = nullptr;
    void *progressContext = nullptr;
    uint64_t progressTotal = 0;
};

} // namespace gds
