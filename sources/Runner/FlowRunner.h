#pragma once

// What quenlo-run does once its command line is parsed: reads the flow file,
// applies the --set values, checks the input files, builds the items on a
// canvas that no window shows, runs the flow as Flow > Run does without
// ever asking, and writes the log and the summary. Exit statuses as the
// usage text says (RunnerArguments.h).

#include "RunnerArguments.h"

#include <QElapsedTimer>
#include <QHash>
#include <QStringList>
#include <QVector>

#include <atomic>

class FlowItem;
class FlowScene;
struct FlowRecord;

class FlowRunner {
public:
    enum ExitStatus { Completed = 0, ItemFailed = 1, InvalidInput = 2, InputMissing = 3, Differences = 4 };

    // `startFolder`: the current folder when the runner started, which
    // relative paths on the command line are taken from.
    FlowRunner(const RunnerArguments &arguments, const QString &startFolder);

    // The whole run; the exit status.
    int Run();

    // The signal that asked the runner to stop (SIGINT, SIGTERM), 0 while
    // none did; set from the signal handler.
    static std::atomic<int> stopSignal;
    // Written to (one byte) by the signal handler, so that a wait can wake
    // on it whichever thread the signal reached; -1 until made.
    static int stopPipe[2];

private:
    struct ItemRun {
        int index = 0;
        QString type;
        QString name;
        QString state = QStringLiteral("not reached");
        qint64 ms = 0;
        QStringList read;    // files, each with its size (FileEntry)
        QStringList written;
    };

    void Log(const QString &prefix, const QString &line);
    bool ApplySets(FlowRecord *flow);
    bool CheckInputFiles(const FlowRecord &flow);
    int RunPlaced(FlowScene *scene);
    void Finish(int status);
    QString Absolute(const QString &path) const;

    RunnerArguments arguments;
    QString startFolder;
    QStringList logLines;
    QVector<ItemRun> items;
    QHash<FlowItem *, int> indexOf;
    QElapsedTimer clock;
    QString result;
};
