/*
 * Inflates gzip data on demand, a buffer of input at a time. Read runs the decompressor into the
 * caller's memory and calls Refill whenever the input is used up; Refill drains the prefix before
 * it touches the stream. The decompressor's state carries over between calls, so a Read can stop
 * anywhere in the data. Once the end or an error is recorded, later calls return 0, and Error
 * tells the two apart.
 */
#include "GzipByteSource.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include <zlib.h>

namespace {

constexpr size_t kInputBytes = size_t(1) << 18;

} // namespace

// Both the stream and the prefix are held by reference, not copied, so they must stay alive until
// they have been read.
GzipByteSource::GzipByteSource(std::istream &stream, const unsigned char *prefix, size_t prefixSize)
    : stream(stream), prefix(prefix), prefixLeft(prefixSize), input(new unsigned char[kInputBytes]),
      inflater(new z_stream{})
{
    // 16 + MAX_WBITS: a gzip wrapper around the deflate data.
    ready = inflateInit2(inflater.get(), 16 + MAX_WBITS) == Z_OK;
    if (!ready)
        error = "the decompressor could not be started";
}

GzipByteSource::~GzipByteSource()
{
    if (ready)
        inflateEnd(inflater.get());
}

bool GzipByteSource::Refill()
{
    size_t got = 0;
    if (prefixLeft > 0) {
        got = std::min(kInputBytes, prefixLeft);
        std::memcpy(input.get(), prefix, got);
        prefix += got;
        prefixLeft -= got;
    } else if (stream) {
        stream.read(reinterpret_cast<char *>(input.get()), static_cast<std::streamsize>(kInputBytes));
        got = static_cast<size_t>(stream.gcount());
        // A short last block sets eof along with the fail state, which is normal; only a failure
        // without eof is an error.
        if (!stream && !stream.eof())
            error = "reading the file failed";
    }
    taken += got;
    inflater->next_in = input.get();
    inflater->avail_in = static_cast<uInt>(got);
    return got > 0;
}

size_t GzipByteSource::Read(unsigned char *into, size_t size)
{
    if (!ready || finished || !error.empty())
        return 0;
    z_stream &z = *inflater;
    z.next_out = into;
    // The decompressor counts output in a uInt, so a larger request is cut to that and the caller
    // gets fewer bytes than it asked for.
    z.avail_out = static_cast<uInt>(std::min<size_t>(size, UINT_MAX));
    const uInt wanted = z.avail_out;
    while (z.avail_out > 0 && error.empty()) {
        if (z.avail_in == 0 && !Refill()) {
            if (error.empty())
                error = "the compressed data ends before its end";
            break;
        }
        const int result = inflate(&z, Z_NO_FLUSH);
        if (result == Z_STREAM_END) {
            // Another member may follow; anything else after it is not data.
            if (z.avail_in == 0 && !Refill()) {
                finished = true;
                break;
            }
            if (z.avail_in < 2 || !StartsGzip(z.next_in)) {
                // Skipped to the end, so that the whole file counts as read.
                do
                    z.avail_in = 0;
                while (Refill());
                finished = true;
                break;
            }
            // The reset keeps the input and output positions, so the next member continues in the
            // same buffers.
            inflateReset(&z);
        } else if (result != Z_OK && !(result == Z_BUF_ERROR && z.avail_in == 0)) {
            // Z_BUF_ERROR with no input left only means more is needed, and the next round
            // refills.
            error = std::string("the compressed data is damaged (") + (z.msg ? z.msg : "no reason given") + ")";
        }
    }
    return wanted - z.avail_out;
}

uint64_t GzipByteSource::FilePosition() const
{
    // Bytes buffered but not yet inflated do not count: 262144 taken with 1000 waiting gives
    // 261144.
    return taken - inflater->avail_in;
}
