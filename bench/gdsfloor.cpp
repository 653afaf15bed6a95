// gdsfloor FILE : the least any reader building a model of a GDSII file must
// do. It walks the records (read() in large blocks into one reused buffer)
// and makes one heap object and one point vector per geometry (BOUNDARY,
// PATH, TEXT, BOX, SREF, AREF), nothing else. Prints
//   floor_ms=<n> geometries=<n> rss_kb=<n>
// The time covers opening, reading and building; releasing comes after it.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

struct Point {
    int32_t x, y;
};

// Chained through `next` so that keeping them costs no container.
struct Geometry {
    Geometry *next;
    uint8_t kind;
    std::vector<Point> points;
};

int32_t Int32At(const unsigned char *p)
{
    return static_cast<int32_t>((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]);
}

struct Result {
    bool ok = false;
    long geometries = 0;
    Geometry *first = nullptr;
};

Result Walk(const char *path)
{
    Result result;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return result;
    // Larger than the longest record (65535 bytes), so one record always fits.
    std::vector<unsigned char> buffer(1u << 20);
    size_t begin = 0, end = 0;
    bool atEof = false;
    Geometry *current = nullptr, *last = nullptr;
    for (;;) {
        if (end - begin < 4 || end - begin < ((size_t(buffer[begin]) << 8) | buffer[begin + 1])) {
            if (atEof)
                break;
            std::memmove(buffer.data(), buffer.data() + begin, end - begin);
            end -= begin;
            begin = 0;
            const ssize_t n = ::read(fd, buffer.data() + end, buffer.size() - end);
            if (n < 0) {
                ::close(fd);
                return result; // what was built is still released by the caller
            }
            if (n == 0)
                atEof = true;
            end += static_cast<size_t>(n);
            continue;
        }
        const unsigned char *record = buffer.data() + begin;
        const size_t length = (size_t(record[0]) << 8) | record[1];
        if (length < 4)
            break;
        const uint8_t type = record[2];
        switch (type) {
        case 0x08: // BOUNDARY
        case 0x09: // PATH
        case 0x0A: // SREF
        case 0x0B: // AREF
        case 0x0C: // TEXT
        case 0x2D: // BOX
            current = new Geometry{nullptr, type, {}};
            if (last)
                last->next = current;
            else
                result.first = current;
            last = current;
            ++result.geometries;
            break;
        case 0x10: // XY
            if (current) {
                const unsigned char *p = record + 4;
                if (current->kind == 0x0A || current->kind == 0x0C) {
                    if (length >= 12)
                        current->points.push_back({Int32At(p), Int32At(p + 4)});
                } else {
                    const size_t count = (length - 4) / 8;
                    current->points.resize(count);
                    for (size_t i = 0; i < count; ++i, p += 8)
                        current->points[i] = {Int32At(p), Int32At(p + 4)};
                }
            }
            break;
        case 0x11: // ENDEL
            current = nullptr;
            break;
        default:
            break;
        }
        begin += length;
    }
    ::close(fd);
    result.ok = true;
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: gdsfloor FILE\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    Result result = Walk(argv[1]);
    const long ms = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);

    for (Geometry *g = result.first; g;) {
        Geometry *next = g->next;
        delete g;
        g = next;
    }
    if (!result.ok) {
        std::fprintf(stderr, "gdsfloor: cannot read '%s'\n", argv[1]);
        return 1;
    }
    std::printf("floor_ms=%ld geometries=%ld rss_kb=%ld\n", ms, result.geometries, usage.ru_maxrss);
    return 0;
}
