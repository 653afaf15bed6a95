#pragma once

#include "ByteSource.h"

#include <istream>

// The bytes of an uncompressed file: `prefix` (the first bytes, already
// taken from the stream to tell the file's kind), then the rest of the stream.
class StreamByteSource : public ByteSource {
public:
    StreamByteSource(std::istream &stream, const unsigned char *prefix, size_t prefixSize);

    size_t Read(unsigned char *into, size_t size) override;
    uint64_t FilePosition() const override { return position; }
    std::string Error() const override;

private:
    std::istream &stream;
    const unsigned char *prefix;
    size_t prefixLeft;
    uint64_t position = 0;
    bool failed = false;
};
