// gdsdump FILE... : reads each GDSII file through the layout library, the
// way the program does (the library next to this executable, its exports
// looked up by name), and prints the layout summary of the DUMP item.
//   --copy       dump a copy of the layout, made after the original is released
//   --write OUT  write the layout (the copy with --copy) as a GDSII stream
//                file OUT; with several files each one replaces the last
//   --time       print read_ms=<n> copy_ms=<n> write_ms=<n> rss_kb=<n> on stderr

#include "Layout.h"
#include "LayoutLibraryApi.h"
#include "LayoutSummary.h"
#include "WideText.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

const char *const kLayoutLibraryFile = "libQuenlo_DLL_Layout.so";

struct LayoutLibrary {
    ReadLayoutFromFileFunction readLayoutFromFile = nullptr;
    CopyLayoutFunction copyLayout = nullptr;
    FreeLayoutFunction freeLayout = nullptr;
    WriteLayoutToFileFunction writeLayoutToFile = nullptr; // optional: only --write needs it
};

std::string ExecutableDirectory()
{
    std::vector<char> path(4096);
    ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (n <= 0)
        return ".";
    std::string exe(path.data(), static_cast<size_t>(n));
    size_t slash = exe.rfind('/');
    return slash == std::string::npos ? "." : exe.substr(0, slash);
}

bool LoadLayoutLibrary(LayoutLibrary &library)
{
    const std::string path = ExecutableDirectory() + "/" + kLayoutLibraryFile;
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "Cannot load '%s': %s\n", path.c_str(), dlerror());
        return false;
    }
    // The library stays loaded until the process ends.
    library.readLayoutFromFile = reinterpret_cast<ReadLayoutFromFileFunction>(dlsym(handle, "ReadLayoutFromFile"));
    library.copyLayout = reinterpret_cast<CopyLayoutFunction>(dlsym(handle, "CopyLayout"));
    library.freeLayout = reinterpret_cast<FreeLayoutFunction>(dlsym(handle, "FreeLayout"));
    library.writeLayoutToFile = reinterpret_cast<WriteLayoutToFileFunction>(dlsym(handle, "WriteLayoutToFile"));
    if (!library.readLayoutFromFile || !library.copyLayout || !library.freeLayout) {
        std::fprintf(stderr, "'%s' lacks an export\n", path.c_str());
        return false;
    }
    return true;
}

long PeakResidentKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

long MillisecondsSince(std::chrono::steady_clock::time_point start)
{
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

void PrintLine(const std::string &line)
{
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

} // namespace

int main(int argc, char **argv)
{
    bool copy = false, timing = false;
    const char *output = nullptr;
    std::vector<std::string> files;
    bool usage = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--copy") == 0)
            copy = true;
        else if (std::strcmp(argv[i], "--time") == 0)
            timing = true;
        else if (std::strcmp(argv[i], "--write") == 0)
            usage = usage || ++i >= argc || !*(output = argv[i]);
        else
            files.emplace_back(argv[i]);
    }
    if (files.empty() || usage) {
        std::fprintf(stderr, "usage: gdsdump [--copy] [--write OUT] [--time] FILE...\n");
        return 2;
    }
    LayoutLibrary library;
    if (!LoadLayoutLibrary(library))
        return 1;
    if (output && !library.writeLayoutToFile) {
        std::fprintf(stderr, "The layout library cannot write layouts (no WriteLayoutToFile)\n");
        return 1;
    }

    for (const std::string &file : files) {
        const std::wstring fileName = Utf8ToWide(file);
        auto *layout = new Layout;
        auto start = std::chrono::steady_clock::now();
        library.readLayoutFromFile(fileName, layout);
        const long readMs = MillisecondsSince(start);
        if (layout->fileName != fileName) {
            std::fprintf(stderr, "Failed to read layout from '%s'\n", file.c_str());
            library.freeLayout(&layout);
            return 1;
        }
        long copyMs = 0;
        if (copy) {
            auto *duplicate = new Layout;
            start = std::chrono::steady_clock::now();
            library.copyLayout(layout, duplicate);
            copyMs = MillisecondsSince(start);
            library.freeLayout(&layout);
            layout = duplicate;
        }
        long writeMs = 0;
        if (output) {
            start = std::chrono::steady_clock::now();
            const bool written = library.writeLayoutToFile(Utf8ToWide(output), layout);
            writeMs = MillisecondsSince(start);
            if (!written) {
                std::fprintf(stderr, "Failed to write layout to '%s'\n", output);
                library.freeLayout(&layout);
                return 1;
            }
        }
        SummarizeLayout(*layout, PrintLine);
        library.freeLayout(&layout);
        if (timing)
            std::fprintf(stderr, "read_ms=%ld copy_ms=%ld write_ms=%ld rss_kb=%ld\n", readMs, copyMs, writeMs,
                         PeakResidentKilobytes());
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
