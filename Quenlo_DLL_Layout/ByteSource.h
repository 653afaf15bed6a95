#pragma once

// Where the GDSII reader takes its bytes from: the file itself, or the
// data inflated from a gzip-compressed file.

#include <cstddef>
#include <cstdint>
#include <string>

class ByteSource {
public:
    virtual ~ByteSource() = default;

    // Up to `size` bytes into `into`; 0 at the end of the data or on an error.
    virtual size_t Read(unsigned char *into, size_t size) = 0;
    // Bytes of the file taken so far: of the compressed file when it is one,
    // so that they can be set against the file's size.
    virtual uint64_t FilePosition() const = 0;
    // Why the data ended before its end, or empty when it did not.
    virtual std::string Error() const = 0;
};
