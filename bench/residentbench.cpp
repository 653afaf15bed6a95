// residentbench FILE : whether the program gives memory back. In a real main
// window, with the program's allocator and the layout library of the build
// folder, an Import item reads FILE and its view button shows it in the
// viewer; then File > New Flow empties the canvas, twice over. Prints the
// resident size idle, after the read and 2 s after New Flow, and whether the
// last is at most 1.5 times the idle size. Needs a display: run it under
// xvfb-run.

#include "FlowItem_Import.h"
#include "FlowScene.h"
#include "FlowWidget.h"
#include "LayoutLoader.h"
#include "LayoutViewer.h"
#include "Logger.h"
#include "MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

#include <unistd.h>

namespace {

double ResidentMegabytes()
{
    long pages = 0;
    long resident = 0;
    if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1e6;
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
        std::fprintf(stderr, "usage: residentbench FILE\n");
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
    Wait(1000); // the window's first paints
    const double idle = ResidentMegabytes();

    // Twice: what the first picture leaves for good (the OpenGL driver's
    // compiled shaders, about 50 MB with a software driver) shows as the
    // same size after both rounds.
    bool read = true;
    for (int round = 1; round <= 2; ++round) {
        auto *import = new FlowItem_Import(logger);
        import->AddOutputPort();
        import->SetLayoutFile(QString::fromLocal8Bit(argv[1]));
        window->flowWidget->scene->addItem(import);
        read = read && import->ExecuteOrOpenResults() && import->ExecuteOrOpenResults(); // run, then view
        window->layoutViewer->WaitForPicture(120000);
        const double afterRead = ResidentMegabytes();

        window->newFlowAction->trigger();
        Wait(2000);
        const double afterNewFlow = ResidentMegabytes();
        std::printf("round %d, resident MB: idle %.0f, after reading and showing %.0f, 2 s after New Flow %.0f = "
                    "%.2f x idle (target <= 1.5) %s\n",
                    round, idle, afterRead, afterNewFlow, afterNewFlow / idle, afterNewFlow <= 1.5 * idle ? "met" : "MISS");
        std::fflush(stdout);
    }
    delete window;
    DestroyLayoutLoader();
    delete logger;
    return read ? 0 : 1;
}
