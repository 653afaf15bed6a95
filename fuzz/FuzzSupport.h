#pragma once

// What both fuzz targets share: a scratch file of their own, since the code
// under test reads from a path, and the layout library's exports, which the
// targets link in directly.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "LayoutLibraryApi.h"

struct Layout;

extern "C" {
void ReadLayoutFromFile(std::wstring fileName, Layout *layout);
void ReadLayoutFromFileWithProgress(std::wstring fileName, Layout *layout, ReadProgressCallback callback,
                                    void *context);
void CopyLayout(Layout *source, Layout *destination);
void FreeLayout(Layout **layout);
}

// A file named after the process, so that parallel fuzzing jobs do not
// overwrite each other's input. Removed after each input.
class ScratchFile {
public:
    explicit ScratchFile(const char *extension)
    {
        const char *dir = std::getenv("TMPDIR");
        path = std::string(dir && *dir ? dir : "/tmp") + "/quenlo-fuzz-" + std::to_string(getpid()) + extension;
    }

    // False when the file cannot be written; the input is then skipped.
    bool Write(const uint8_t *data, size_t size) const
    {
        FILE *file = std::fopen(path.c_str(), "wb");
        if (!file)
            return false;
        const bool written = std::fwrite(data, 1, size, file) == size;
        return std::fclose(file) == 0 && written;
    }

    void Remove() const { std::remove(path.c_str()); }

    std::string path;
};
