// viewgaps FILE : how alive the window stays while the layout viewer draws
// a large layout. An Import item reads FILE in a real main window and its
// view button shows the layout in the viewer dock, floated so that the
// viewer is 1000 x 800 pixels. Then the steps a user takes: zooms by 2 about
// a few points, a pan, and a burst of wheel notches 40 ms apart. For the
// first picture and for each step, prints the time until its picture is on
// the screen and the longest time the window's event loop went without
// handling an event (the largest gap between ticks of a 5 ms timer). Needs a
// display: run it under xvfb-run.

#include "FlowItem_Import.h"
#include "FlowScene.h"
#include "FlowWidget.h"
#include "LayoutLoader.h"
#include "LayoutViewer.h"
#include "Logger.h"
#include "MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

const QSize kViewSize(1000, 800);
const int kTimeoutMs = 120000;

struct Measure {
    qint64 ms = 0;
    qint64 longestGap = 0;
    bool ready = false;
};

// Runs the event loop from `act` until the viewer's next picture has been
// drawn in the background and then put on the screen.
Measure UntilShown(LayoutViewer *viewer, const std::function<void()> &act)
{
    Measure measure;
    QEventLoop loop;
    bool drawn = false;
    const auto readyConnection = QObject::connect(viewer, &LayoutViewer::pictureReady, [&] { drawn = true; });
    const auto swapConnection = QObject::connect(viewer, &QOpenGLWidget::frameSwapped, [&] {
        if (drawn) {
            measure.ready = true;
            loop.quit();
        }
    });
    QElapsedTimer sinceTick;
    QTimer ticks;
    ticks.setInterval(5);
    QObject::connect(&ticks, &QTimer::timeout,
                     [&] { measure.longestGap = std::max(measure.longestGap, sinceTick.restart()); });
    QTimer::singleShot(kTimeoutMs, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    sinceTick.start();
    ticks.start();
    act();
    loop.exec();
    measure.longestGap = std::max(measure.longestGap, sinceTick.elapsed());
    measure.ms = clock.elapsed();
    QObject::disconnect(readyConnection);
    QObject::disconnect(swapConnection);
    return measure;
}

void Wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: viewgaps FILE\n");
        return 2;
    }
    // The window writes its log file into the working folder.
    QTemporaryDir work;
    const QString programDir = QCoreApplication::applicationDirPath();
    QDir::setCurrent(work.path());
    auto *logger = new Logger;
    auto *window = new MainWindow(logger);
    window->show();
    CreateLayoutLoader(logger, programDir);
    LayoutViewer *viewer = window->layoutViewer;
    QDockWidget *dock = window->layoutViewerDock;
    dock->show();
    dock->setFloating(true);
    // The dock's bar and frame around the viewer are the window manager's
    // and the style's; grown until the viewer itself has the size.
    for (int i = 0; i < 10 && viewer->size() != kViewSize; ++i) {
        dock->resize(dock->size() + kViewSize - viewer->size());
        Wait(100);
    }
    Wait(500); // the window's first paints are not part of any wait

    auto *import = new FlowItem_Import(logger);
    import->AddOutputPort();
    import->SetLayoutFile(QString::fromLocal8Bit(argv[1]));
    window->flowWidget->scene->addItem(import);
    QElapsedTimer readClock;
    readClock.start();
    if (!import->ExecuteOrOpenResults()) {
        std::fprintf(stderr, "viewgaps: cannot read %s\n", argv[1]);
        return 1;
    }
    const qint64 readMs = readClock.elapsed();
    Wait(200);
    std::printf("%s: read %lld ms; viewer %d x %d pixels\n", QFileInfo(argv[1]).fileName().toLocal8Bit().constData(),
                readMs, viewer->width(), viewer->height());
    std::printf("%-28s %12s %10s\n", "step", "picture ms", "gap ms");

    int failures = 0;
    qint64 stepsGap = 0;
    qint64 longestStep = 0;
    const auto report = [&](const char *name, const Measure &measure, bool step) {
        std::printf("%-28s %12lld %10lld%s\n", name, measure.ms, measure.longestGap,
                    measure.ready ? "" : "  NOT READY");
        std::fflush(stdout);
        failures += !measure.ready;
        if (step) {
            stepsGap = std::max(stepsGap, measure.longestGap);
            longestStep = std::max(longestStep, measure.ms);
        }
    };

    const Measure first = UntilShown(viewer, [&] { import->ExecuteOrOpenResults(); }); // the view button
    report("first picture", first, false);
    const double w = kViewSize.width();
    const double h = kViewSize.height();
    report("zoom x2 about the centre", UntilShown(viewer, [&] { viewer->ZoomAbout(2, QPointF(w / 2, h / 2)); }), true);
    report("zoom x2 lower left", UntilShown(viewer, [&] { viewer->ZoomAbout(2, QPointF(w / 4, h * 3 / 4)); }), true);
    report("zoom x2 upper right", UntilShown(viewer, [&] { viewer->ZoomAbout(2, QPointF(w * 2 / 3, h / 5)); }), true);
    report("pan 300 px left", UntilShown(viewer, [&] { viewer->PanBy(QPointF(-300, 0)); }), true);
    report("pan 200 px up", UntilShown(viewer, [&] { viewer->PanBy(QPointF(0, -200)); }), true);
    report("4 notches out, 40 ms apart", UntilShown(viewer, [&] {
               for (int notch = 0; notch < 4; ++notch) {
                   viewer->ZoomAbout(1 / 1.25, QPointF(w * 0.4, h * 0.6));
                   Wait(40);
               }
           }),
           true);
    report("fit (Home)", UntilShown(viewer, [&] { viewer->FitView(); }), true);
    std::printf("first_ms=%lld first_gap_ms=%lld step_max_ms=%lld step_gap_ms=%lld read_ms=%lld\n", first.ms,
                first.longestGap, longestStep, stepsGap, readMs);

    delete import;
    delete window;
    DestroyLayoutLoader();
    delete logger;
    return failures ? 1 : 0;
}
