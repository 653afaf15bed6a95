/*
 * Serves the prefix and then the stream, within one call if need be, so the caller sees one
 * unbroken run of bytes.
 */
#include "StreamByteSource.h"

#include <cstring>

// Neither the stream nor the prefix bytes are copied, so both must outlive this object.
StreamByteSource::StreamByteSource(std::istream &stream, const unsigned char *prefix, size_t prefixSize)
    : stream(stream), prefix(prefix), prefixLeft(prefixSize)
{
}

size_t StreamByteSource::Read(unsigned char *into, size_t size)
{
    size_t got = 0;
    if (prefixLeft > 0) {
        got = std::min(size, prefixLeft);
        std::memcpy(into, prefix, got);
        prefix += got;
        prefixLeft -= got;
    }
    // With 4 prefix bytes left, a request for 10 reads 6 here; a stream that has already ended or
    // failed is skipped, which keeps the earlier `failed`.
    if (got < size && stream) {
        stream.read(reinterpret_cast<char *>(into + got), static_cast<std::streamsize>(size - got));
        got += static_cast<size_t>(stream.gcount());
        // Failing without reaching the end is an error of the file itself.
        failed = !stream && !stream.eof();
    }
    position += got;
    return got;
}

std::string StreamByteSource::Error() const
{
    return failed ? "reading the file failed" : std::string();
}
