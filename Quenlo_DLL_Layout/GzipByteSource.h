#pragma once

#include "ByteSource.h"

#include <istream>
#include <memory>

// The data of a gzip-compressed file, inflated as it is read from its
// stream: `prefix` (the first bytes, already taken to tell the file's kind),
// then the rest. Members written one after another are read as one; bytes
// after the last member that start no other are ignored, as gzip does.
class GzipByteSource : public ByteSource {
public:
    GzipByteSource(std::istream &stream, const unsigned char *prefix, size_t prefixSize);
    ~GzipByteSource() override;

    size_t Read(unsigned char *into, size_t size) override;
    uint64_t FilePosition() const override;
    std::string Error() const override { return error; }

private:
    bool Refill();

    std::istream &stream;
    const unsigned char *prefix;
    size_t prefixLeft;
    std::unique_ptr<unsigned char[]> input;
    std::unique_ptr<struct z_stream_s> inflater;
    bool ready = false;
    bool finished = false;
    uint64_t taken = 0; // bytes of the file moved into `input`
    std::string error;
};

// Whether `bytes` (at least 2) start a gzip stream.
inline bool StartsGzip(const unsigned char *bytes)
{
    return bytes[0] == 0x1F && bytes[1] == 0x8B;
}
