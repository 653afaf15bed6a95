// flowbench [COUNT...] : how the flow canvas scales with its size. For each
// count (default 2500 10000 20000) a flow of that many Heal items, each
// joined to the next, is written, opened in a real main window, all of it
// selected (as a rubber band does) and deleted, and the deletion undone and
// redone. Prints the milliseconds of each step, and for each step the time
// per item at the largest count against that at the smallest: about 1 on a
// canvas that grows linearly, the count ratio on one that grows with the
// square. Runs on any Qt platform
// (QT_QPA_PLATFORM=offscreen needs no display).

#include "FlowScene.h"
#include "FlowWidget.h"
#include "Logger.h"
#include "MainWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPainterPath>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QVector>

#include <algorithm>

#include <cstdio>
#include <functional>

namespace {

QByteArray ChainOfHealItems(int count)
{
    QByteArray text = "{\"format\": \"Quenlo flow\", \"version\": 1, \"items\": [";
    const int columns = 100;
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("%1{\"type\": 7, \"name\": \"HEAL\", \"x\": %2, \"y\": %3}")
                    .arg(i ? "," : "")
                    .arg((i % columns) * 200)
                    .arg((i / columns) * 100)
                    .toUtf8();
    text += "], \"connections\": [";
    for (int i = 0; i + 1 < count; ++i)
        text += QStringLiteral("%1{\"from\": {\"item\": %2, \"port\": 0}, \"to\": {\"item\": %3, \"port\": 0}}")
                    .arg(i ? "," : "")
                    .arg(i)
                    .arg(i + 1)
                    .toUtf8();
    text += "]}";
    return text;
}

qint64 Time(const std::function<void()> &work)
{
    QElapsedTimer clock;
    clock.start();
    work();
    QCoreApplication::processEvents();
    return clock.elapsed();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QList<int> counts;
    for (int i = 1; i < argc; ++i)
        counts << QString::fromLocal8Bit(argv[i]).toInt();
    if (counts.isEmpty())
        counts = {2500, 10000, 20000};

    QTemporaryDir folder;
    Logger logger;
    MainWindow window(&logger);
    window.show();
    QCoreApplication::processEvents();
    FlowScene *scene = window.flowWidget->scene;

    std::printf("%8s %9s %9s %9s %9s %9s\n", "items", "open", "select", "delete", "undo", "redo");
    QVector<QVector<double>> perItem; // ms per item, by count, by step
    for (int count : counts) {
        const QString path = folder.filePath(QStringLiteral("chain%1.qflow").arg(count));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(ChainOfHealItems(count)) < 0)
            return 1;
        file.close();

        const qint64 open = Time([&] { window.OpenFlowFile(path); });
        const qint64 select = Time([&] {
            QPainterPath all;
            all.addRect(scene->itemsBoundingRect().adjusted(-10, -10, 10, 10));
            scene->setSelectionArea(all);
        });
        const qint64 remove = Time([&] { scene->DeleteSelectedItems(); });
        const qint64 undo = Time([&] { scene->undoStack->undo(); });
        const qint64 redo = Time([&] { scene->undoStack->redo(); });
        std::printf("%8d %9lld %9lld %9lld %9lld %9lld\n", count, open, select, remove, undo, redo);
        // At least 1 ms, so that a step too quick to time counts as linear.
        QVector<double> steps;
        for (qint64 ms : {open, select, remove, undo, redo})
            steps << double(std::max<qint64>(ms, 1)) / count;
        perItem << steps;
        std::fflush(stdout);
        window.flowFilePath.clear();
        scene->ClearFlow();
    }
    if (perItem.size() > 1) {
        std::printf("%8s", "growth");
        for (int step = 0; step < perItem.front().size(); ++step)
            std::printf(" %9.2f", perItem.back()[step] / perItem.front()[step]);
        std::printf("   (time per item at %d items / at %d; %.0f if quadratic)\n", counts.back(), counts.front(),
                    double(counts.back()) / counts.front());
    }
    return 0;
}
