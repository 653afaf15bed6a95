// gdsdump FILE... : reads each GDSII file through the layout library, the
// way the program does (the library next to this executable, its exports
// looked up by name), and prints the layout summary of the DUMP item.
//   --copy       dump a copy of the layout, made after the original is released
//   --write OUT  write the layout (the copy with --copy) as a GDSII stream
//                file OUT; with several files each one replaces the last
//   --time       print read_ms=<n> copy_ms=<n> write_ms=<n> rss_kb=<n> on stderr
//   --again      with --time: once everything is released, read (and copy)
//                the file again in the same process and add reread_ms=<n>
//                recopy_ms=<n>: a long session must not get slower
//   --memory     after the last file, wait 2 s and print idle_kb=<n> (resident
//                before the first read) released_kb=<n> (resident now) on stderr

#include "Layout.h"
#include "LayoutLibraryApi.h"
#include "LayoutSummary.h"
#include "WideText.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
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

long ResidentKilobytes()
{
    long pages = 0, resident = 0;
    if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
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

struct Timings {
    long readMs = 0;
    long copyMs = 0;
    long writeMs = 0;
};

// Reads FILE, copies it when asked (releasing the original), writes it to
// `output` when given, dumps the summary when asked, and releases everything.
// False when the read or the write failed.
bool ReadAndRelease(const LayoutLibrary &library, const std::string &file, bool copy, const char *output, bool dump,
                    Timings &timings)
{
    const std::wstring fileName = Utf8ToWide(file);
    auto *layout = new Layout;
    auto start = std::chrono::steady_clock::now();
    library.readLayoutFromFile(fileName, layout);
    timings.readMs = MillisecondsSince(start);
    if (layout->fileName != fileName) {
        std::fprintf(stderr, "Failed to read layout from '%s'\n", file.c_str());
        library.freeLayout(&layout);
        return false;
    }
    if (copy) {
        auto *duplicate = new Layout;
        start = std::chrono::steady_clock::now();
        library.copyLayout(layout, duplicate);
        timings.copyMs = MillisecondsSince(start);
        library.freeLayout(&layout);
        layout = duplicate;
    }
    if (output) {
        start = std::chrono::steady_clock::now();
        const bool written = library.writeLayoutToFile(Utf8ToWide(output), layout);
        timings.writeMs = MillisecondsSince(start);
        if (!written) {
            std::fprintf(stderr, "Failed to write layout to '%s'\n", output);
            library.freeLayout(&layout);
            return false;
        }
    }
    if (dump)
        SummarizeLayout(*layout, PrintLine);
    library.freeLayout(&layout);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    bool copy = false, timing = false, again = false, memory = false;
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
        else if (std::strcmp(argv[i], "--again") == 0)
            again = true;
        else if (std::strcmp(argv[i], "--memory") == 0)
            memory = true;
        else
            files.emplace_back(argv[i]);
    }
    if (files.empty() || usage) {
        std::fprintf(stderr, "usage: gdsdump [--copy] [--write OUT] [--time [--again]] [--memory] FILE...\n");
        return 2;
    }
    LayoutLibrary library;
    if (!LoadLayoutLibrary(library))
        return 1;
    if (output && !library.writeLayoutToFile) {
        std::fprintf(stderr, "The layout library cannot write layouts (no WriteLayoutToFile)\n");
        return 1;
    }
    const long idleKb = ResidentKilobytes();

    for (const std::string &file : files) {
        Timings first;
        if (!ReadAndRelease(library, file, copy, output, true, first))
            return 1;
        const long peakKb = PeakResidentKilobytes();
        Timings second;
        if (again && !ReadAndRelease(library, file, copy, nullptr, false, second))
            return 1;
        if (timing) {
            std::fprintf(stderr, "read_ms=%ld copy_ms=%ld write_ms=%ld rss_kb=%ld", first.readMs, first.copyMs,
                         first.writeMs, peakKb);
            if (again)
                std::fprintf(stderr, " reread_ms=%ld recopy_ms=%ld", second.readMs, second.copyMs);
            std::fputc('\n', stderr);
        }
    }
    if (memory) {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        std::fprintf(stderr, "idle_kb=%ld released_kb=%ld\n", idleKb, ResidentKilobytes());
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
