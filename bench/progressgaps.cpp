// progressgaps FILE... : how alive the window stays during long work. For
// each GDSII file, an Import item reads it and a Heal item copies it in a
// real main window, with the program's allocator and the layout library of
// the build folder, as the program runs them. Prints the time of the read
// and of the copy, and for each the longest time the window's event loop
// went without handling an event (the largest gap between ticks of a 5 ms
// timer). Needs a display: run it under xvfb-run.

#include "FlowItemConnection.h"
#include "FlowItemPort.h"
#include "FlowItem_Heal.h"
#include "FlowItem_Import.h"
#include "FlowScene.h"
#include "FlowWidget.h"
#include "LayoutLoader.h"
#include "Logger.h"
#include "MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

struct Measure {
    qint64 ms = 0;
    qint64 longestGap = 0;
};

Measure Watch(const std::function<void()> &work)
{
    Measure measure;
    QElapsedTimer sinceTick;
    QTimer ticks;
    ticks.setInterval(5);
    QObject::connect(&ticks, &QTimer::timeout,
                     [&] { measure.longestGap = std::max(measure.longestGap, sinceTick.restart()); });
    QElapsedTimer clock;
    clock.start();
    sinceTick.start();
    ticks.start();
    work();
    measure.longestGap = std::max(measure.longestGap, sinceTick.elapsed());
    measure.ms = clock.elapsed();
    return measure;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: progressgaps FILE...\n");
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
    // The window's first paints are not part of any wait.
    QEventLoop settle;
    QTimer::singleShot(500, &settle, &QEventLoop::quit);
    settle.exec();
    int failures = 0;
    std::printf("%-40s %10s %10s %10s %10s\n", "file", "read ms", "gap ms", "copy ms", "gap ms");
    for (int i = 1; i < argc; ++i) {
        QGraphicsScene *scene = window->flowWidget->scene;
        auto *import = new FlowItem_Import(logger);
        import->AddOutputPort();
        import->SetLayoutFile(QString::fromLocal8Bit(argv[i]));
        scene->addItem(import);
        auto *heal = new FlowItem_Heal(logger);
        heal->AddInputPort();
        heal->AddOutputPort();
        heal->setPos(0, 150);
        scene->addItem(heal);
        auto *connection = new FlowItemConnection;
        scene->addItem(connection);
        connection->sourcePort = import->outputPorts.first();
        connection->destPort = heal->inputPorts.first();
        import->outputPorts.first()->connections << connection;
        heal->inputPorts.first()->connections << connection;

        bool done = false;
        const Measure read = Watch([&] { done = import->ExecuteOrOpenResults(); });
        Measure copy;
        if (done) {
            copy = Watch([&] { done = heal->ExecuteOrOpenResults(); });
        }
        failures += !done;
        std::printf("%-40s %10lld %10lld %10lld %10lld%s\n", QFileInfo(argv[i]).fileName().toLocal8Bit().constData(),
                    read.ms, read.longestGap, copy.ms, copy.longestGap, done ? "" : "  FAILED");
        std::fflush(stdout);
        delete heal;
        delete import;
    }
    delete window;
    DestroyLayoutLoader();
    delete logger;
    return failures ? 1 : 0;
}
