/*
 * Cuts a byte stream into whole GDSII records that point straight into one reused buffer. Next
 * takes a record already complete there and otherwise goes through NextRefilling, where Ensure
 * slides the unread bytes down and reads more. That move means a payload must be used before the
 * next call of Next or PeekType.
 */
#include "GdsRecordSource.h"

#include <cmath>
#include <cstring>

namespace gds {

namespace {

// Large enough for the largest record (65535 bytes) many times over.
constexpr size_t kBufferSize = size_t(1) << 20;

} // namespace

bool Record::Real8(size_t offset, double &value) const
{
    if (length < offset + 8)
        return false;
    value = Real8ToDouble(payload + offset);
    return true;
}

std::string Record::String() const
{
    const void *nul = std::memchr(payload, 0, length);
    size_t n = nul ? static_cast<size_t>(static_cast<const unsigned char *>(nul) - payload) : length;
    return std::string(reinterpret_cast<const char *>(payload), n);
}

double Real8ToDouble(const unsigned char b[8])
{
    uint64_t mantissa = 0;
    for (int i = 1; i < 8; ++i)
        mantissa = (mantissa << 8) | b[i];
    // The bytes 41 10 00 00 00 00 00 00 give exponent 1 and mantissa 2^52, so the value is 2^52 *
    // 2^(4 - 56) = 1.0.
    const int exponent = (b[0] & 0x7F) - 64;
    // M / 2^56 * 16^E = M * 2^(4E - 56), exact in double up to rounding of M
    double value = std::ldexp(static_cast<double>(mantissa), 4 * exponent - 56);
    return (b[0] & 0x80) ? -value : value;
}

RecordSource::RecordSource(ByteSource &source)
    : source(source), buffer(new unsigned char[kBufferSize])
{
}

bool RecordSource::Ensure(size_t bytes)
{
    while (end - begin < bytes) {
        if (exhausted)
            return false;
        // Moving the unread tail to the front leaves room for the read below, as a record is far
        // smaller than the buffer; a read of 0 bytes therefore means the source ended, not that
        // the buffer is full.
        if (begin > 0) {
            std::memmove(buffer.get(), buffer.get() + begin, end - begin);
            end -= begin;
            begin = 0;
        }
        const size_t got = source.Read(buffer.get() + end, kBufferSize - end);
        end += got;
        dataRead += got;
        if (got == 0)
            exhausted = true;
        if (progress && !progress(progressContext, source.FilePosition(), progressTotal)) {
            cancelled = true;
            exhausted = true;
            return false;
        }
    }
    return true;
}

void RecordSource::WatchProgress(ReadProgressCallback callback, void *context, uint64_t totalBytes)
{
    progress = callback;
    progressContext = context;
    progressTotal = totalBytes;
}

bool RecordSource::NextRefilling(Record &record)
{
    if (!Ensure(4))
        return false;
    const unsigned char *head = buffer.get() + begin;
    const size_t total = BigEndian16(head);
    // `begin` stays put here, so a further call stops at the same bytes.
    if (total < 4)
        return false;
    if (!Ensure(total))
        return false;
    // Ensure may have moved the bytes, which leaves `head` stale, so the start is taken from
    // `begin` again.
    Take(buffer.get() + begin, total, record);
    return true;
}

} // namespace gds
