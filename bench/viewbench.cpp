// viewbench [--steps [--colours]] [--filled [--one-layer]] [--fresh] [--pictures DIR | --compare DIR] FILE... :
// reads each GDSII file through the layout library (as gdsdump does) and
// paints it with the viewer's painter into a 1000 x 800 image, as the
// viewer does: every paint of a file after the first with the paint cache
// the first one filled.
//   prints on stderr, per file:  read_ms=<n> fit_ms=<n>  (the first complete
//   fitted picture of the process); with --steps also <view>_ms=<n> for each
//   zoom and pan step below, each a whole paint of the new view
//   --colours       with --steps, also <view>_colours_ms=<n>: each step
//                   again with layer colours
//   --filled        every paint (the fitted one too) with layer colours:
//                   the filled drawing, every layer shown
//   --one-layer     with --filled, every layer/datatype pair hidden but
//                   the first: what hidden layers cost
//   --fresh         paints every view without the cache
//   --pictures DIR  saves the picture of every view as DIR/<file>-<view>.png
//   --compare DIR   compares every picture with the one saved there, bit for
//                   bit; prints "same" or "DIFFERENT" per picture, and exits
//                   with 1 when one differs or is missing
// Pictures of the views are always painted in the same order, so two builds
// of the painter can be compared view for view.

#include "Layout.h"
#include "LayoutLibraryApi.h"
#include "LayoutPaintCache.h"
#include "LayoutPainter.h"
#include "WideText.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <unistd.h>

namespace {

const int kWidth = 1000;
const int kHeight = 800;

struct LayoutLibrary {
    ReadLayoutFromFileFunction readLayoutFromFile = nullptr;
    FreeLayoutFunction freeLayout = nullptr;
};

std::string ExecutableDirectory()
{
    std::vector<char> path(4096);
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (n <= 0)
        return ".";
    const std::string exe(path.data(), static_cast<size_t>(n));
    const size_t slash = exe.rfind('/');
    return slash == std::string::npos ? "." : exe.substr(0, slash);
}

bool LoadLayoutLibrary(LayoutLibrary &library)
{
    const std::string path = ExecutableDirectory() + "/libQuenlo_DLL_Layout.so";
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "Cannot load '%s': %s\n", path.c_str(), dlerror());
        return false;
    }
    library.readLayoutFromFile = reinterpret_cast<ReadLayoutFromFileFunction>(dlsym(handle, "ReadLayoutFromFile"));
    library.freeLayout = reinterpret_cast<FreeLayoutFunction>(dlsym(handle, "FreeLayout"));
    if (!library.readLayoutFromFile || !library.freeLayout) {
        std::fprintf(stderr, "'%s' lacks an export\n", path.c_str());
        return false;
    }
    return true;
}

double MillisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// A view of the picture, reached from the fitted one as a user would: by
// zooming about widget points and by dragging.
struct ViewStep {
    const char *name;
    bool timed;  // one of the zoom and pan steps measured with --steps
    double zoom; // applied about (x, y) to the fitted view
    double x, y;
    double panX, panY; // then moved by this many pixels
};

// Zooming by two about a few points, panning by an eighth of the widget
// from a zoomed view, and a deep zoom far enough to look into one cell of
// the hierarchical file (its cells are about 1.6 pixels wide when fitted).
const ViewStep kSteps[] = {
    {"zoom_centre", true, 2, 500, 400, 0, 0},
    {"zoom_low_left", true, 2, 250, 600, 0, 0},
    {"zoom_up_right", true, 2, 800, 150, 0, 0},
    {"pan_right", true, 2, 500, 400, kWidth / 8.0, 0},
    {"pan_down", true, 2, 500, 400, 0, kHeight / 8.0},
    {"deep", true, 400, 517, 413, 0, 0},
    // Further views for the picture comparison only.
    {"fitted", false, 1, 0, 0, 0, 0},
    {"zoom16", false, 16, 300, 500, 0, 0},
    {"zoom3_pan", false, 3, 700, 200, -333, 77},
    {"zoom_out", false, 0.25, 500, 400, 0, 0},
};

LayoutView ViewOf(const ViewStep &step)
{
    LayoutView view;
    view.ZoomAbout(step.zoom, step.x, step.y);
    view.shiftX += step.panX;
    view.shiftY += step.panY;
    return view;
}

// Into the picture before, as the viewer does, when no one holds it any
// more.
QImage Paint(const Layout *layout, const LayoutView &view, LayoutPaintCache *cache, double &milliseconds,
             QImage &canvas)
{
    if (!canvas.isDetached())
        canvas = QImage(kWidth, kHeight, QImage::Format_RGB32);
    QImage image;
    image.swap(canvas);
    const auto start = std::chrono::steady_clock::now();
    {
        QPainter painter(&image);
        PaintLayout(painter, layout, kWidth, kHeight, nullptr, DefaultFullDrawingWork, view, cache);
    }
    milliseconds = MillisecondsSince(start);
    canvas = image;
    return image;
}

enum class PictureMode { None, Save, Compare };

// Saves or compares one picture; false when it differs from the saved one.
bool Keep(const QImage &image, PictureMode mode, const QString &folder, const QString &name)
{
    const QString path = QDir(folder).filePath(name + ".png");
    if (mode == PictureMode::Save)
        return image.save(path);
    if (mode == PictureMode::Compare) {
        const QImage saved(path);
        const bool same = !saved.isNull()
            && saved.convertToFormat(QImage::Format_RGB32) == image.convertToFormat(QImage::Format_RGB32);
        std::printf("%-50s %s\n", qPrintable(name), same ? "same" : (saved.isNull() ? "MISSING" : "DIFFERENT"));
        return same;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    bool steps = false;
    bool fresh = false;
    bool timeColours = false;
    PictureMode mode = PictureMode::None;
    QString folder;
    std::vector<std::string> files;
    bool usage = false;
    bool filled = false;
    bool oneLayer = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--steps") == 0) {
            steps = true;
        } else if (std::strcmp(argv[i], "--colours") == 0) {
            timeColours = true;
        } else if (std::strcmp(argv[i], "--filled") == 0) {
            filled = true;
        } else if (std::strcmp(argv[i], "--one-layer") == 0) {
            oneLayer = true;
        } else if (std::strcmp(argv[i], "--fresh") == 0) {
            fresh = true;
        } else if (std::strcmp(argv[i], "--pictures") == 0 || std::strcmp(argv[i], "--compare") == 0) {
            mode = argv[i][2] == 'p' ? PictureMode::Save : PictureMode::Compare;
            usage = usage || ++i >= argc;
            if (!usage)
                folder = QString::fromLocal8Bit(argv[i]);
        } else {
            files.emplace_back(argv[i]);
        }
    }
    if (files.empty() || usage) {
        std::fprintf(stderr,
                     "usage: viewbench [--steps [--colours]] [--filled [--one-layer]] [--fresh] [--pictures DIR | --compare DIR] FILE...\n");
        return 2;
    }
    QGuiApplication application(argc, argv);
    if (mode == PictureMode::Save && !QDir().mkpath(folder)) {
        std::fprintf(stderr, "Cannot make '%s'\n", qPrintable(folder));
        return 1;
    }
    LayoutLibrary library;
    if (!LoadLayoutLibrary(library))
        return 1;
    {
        // The process's first painter sets the raster engine up, some 12
        // to 17 ms here; in the program the window's own painting has done
        // that long before a layout is first shown, so it is done here
        // before the clock starts.
        QImage warm(8, 8, QImage::Format_RGB32);
        QPainter painter(&warm);
        painter.fillRect(warm.rect(), Qt::black);
    }

    bool same = true;
    for (const std::string &file : files) {
        auto *layout = new Layout;
        auto start = std::chrono::steady_clock::now();
        library.readLayoutFromFile(Utf8ToWide(file), layout);
        const double readMs = MillisecondsSince(start);
        if (layout->fileName != Utf8ToWide(file)) {
            std::fprintf(stderr, "Failed to read layout from '%s'\n", file.c_str());
            library.freeLayout(&layout);
            return 1;
        }
        const QString stem = QFileInfo(QString::fromStdString(file)).completeBaseName();
        LayoutPaintCache cache;
        LayoutPaintCache *const reused = fresh ? nullptr : &cache;
        double fitMs = 0;
        QImage canvas;
        LayoutView fitted;
        fitted.layerColours = filled;
        if (oneLayer && !layout->libraries.empty()) {
            fitted.hiddenLayers = LayerPairsOf(*layout->libraries.front());
            if (!fitted.hiddenLayers.empty())
                fitted.hiddenLayers.erase(fitted.hiddenLayers.begin());
        }
        same = Keep(Paint(layout, fitted, reused, fitMs, canvas), mode, folder, stem + (filled ? "-fit-filled" : "-fit"))
            && same;
        std::fprintf(stderr, "read_ms=%.0f fit_ms=%.0f", readMs, fitMs);
        for (const ViewStep &step : kSteps) {
            if (!(mode != PictureMode::None || (steps && step.timed)))
                continue;
            double stepMs = 0;
            LayoutView view = ViewOf(step);
            view.hiddenLayers = fitted.hiddenLayers;
            for (bool colours : {false, true}) {
                if (colours && mode == PictureMode::None && !timeColours && !filled)
                    continue;
                if (filled && !colours)
                    continue;
                view.layerColours = colours;
                const QImage image = Paint(layout, view, reused, stepMs, canvas);
                same = Keep(image, mode, folder, stem + "-" + step.name + (colours ? "-colours" : "")) && same;
                if (steps && step.timed && (!colours || timeColours || filled))
                    std::fprintf(stderr, " %s%s_ms=%.0f", step.name, colours ? "_colours" : "", stepMs);
            }
        }
        std::fprintf(stderr, " file=%s\n", file.c_str());
        cache.Clear(); // before the layout goes
        library.freeLayout(&layout);
    }
    return same ? 0 : 1;
}
