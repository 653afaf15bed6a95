/*
 * Runs one flow file without a window and turns the outcome into an exit status. Run reads the
 * flow into a record, applies the --set changes, checks Import's files and places the items in a
 * scene; RunPlaced then runs them, and its observer fills in one ItemRun for each. A step that
 * fails skips the later ones and leaves its reason in result. Finish writes the summary and the
 * log in those cases too, from the items, result and logLines that the steps share.
 */
#include "FlowRunner.h"

#include "BackgroundWork.h"
#include "FlowDocument.h"
#include "FlowItem.h"
#include "FlowItem_Compare.h"
#include "FlowItem_Export.h"
#include "FlowItem_Import.h"
#include "FlowRun.h"
#include "FlowScene.h"
#include "LayoutLoader.h"
#include "LogText.h"
#include "Logger.h"
#include "StandardFlowItems.h"
#include "UserModuleLoader.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

#include <climits>
#include <cstdio>

// 0 while no stop is requested, otherwise the number RunPlaced adds to 128 for the exit status.
std::atomic<int> FlowRunner::stopSignal{0};
// A read end of -1 means there is no pipe; the hold in RunPlaced then waits on standard input
// alone.
int FlowRunner::stopPipe[2] = {-1, -1};

namespace {

// A type number without a case here appears in the summary as USER, so a new built-in type needs
// its own line.
QString TypeText(int itemType)
{
    switch (itemType) {
    case IMPORT_ITEM: return QStringLiteral("IMPORT");
    case EDIT_ITEM: return QStringLiteral("EDIT");
    case EXPORT_ITEM: return QStringLiteral("EXPORT");
    case MAP_ITEM: return QStringLiteral("MAP");
    case EXTRACT_ITEM: return QStringLiteral("EXTRACT");
    case HEAL_ITEM: return QStringLiteral("HEAL");
    case FLATTEN_ITEM: return QStringLiteral("FLATTEN");
    case BOOLEAN_ITEM: return QStringLiteral("BOOLEAN");
    case SIZE_ITEM: return QStringLiteral("SIZE");
    case COMPARE_ITEM: return QStringLiteral("COMPARE");
    default: return QStringLiteral("USER");
    }
}

QJsonArray Files(const QStringList &paths)
{
    QJsonArray files;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        // The size is taken when the summary is written, not when the item used the file. -1 marks
        // a path that does not exist then, which an empty file's 0 could not.
        files.append(QJsonObject{{"path", path}, {"bytes", info.exists() ? double(info.size()) : -1.0}});
    }
    return files;
}

// Whole or not at all: a temporary file beside it replaces it when complete.
bool WriteWhole(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    // If opening or writing fails, commit is not reached and QSaveFile drops its temporary file,
    // so an earlier file at the path keeps its contents.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

double PeakResidentBytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) * 1024.0; // kilobytes on Linux
}

} // namespace

FlowRunner::FlowRunner(const RunnerArguments &arguments, const QString &startFolder)
    : arguments(arguments),
      startFolder(startFolder)
{
    // Started here so that the summary's total time also covers reading the flow and loading the
    // modules, not just the items.
    clock.start();
}

QString FlowRunner::Absolute(const QString &path) const
{
    // With a start folder of /work, ../in/a.gds becomes /in/a.gds. An empty path stays empty,
    // because resolving it would give the folder itself and a path that was not set would look
    // set.
    return path.isEmpty() ? path : QDir::cleanPath(QDir(startFolder).absoluteFilePath(path));
}

void FlowRunner::Log(const QString &prefix, const QString &line)
{
    // The line is kept before the quiet test, so the log file also holds what quiet keeps off
    // standard error. The prefix is not printed: it serves to tell plain lines, whose prefix is
    // empty, from marked ones.
    logLines << line;
    if (arguments.quiet && prefix.isEmpty())
        return;
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

int FlowRunner::Run()
{
    Logger logger;
    // Set before the loader and the modules get the logger, so that their messages reach the log
    // too.
    logger.lineSink = [this](const QString &prefix, const QString &line) { Log(prefix, line); };
    const QString flowPath = Absolute(arguments.flowPath);

    CreateLayoutLoader(&logger);
    UserModuleList modules;
    LoadUserModules(&modules, &logger);
    // Stands for the branches below that set no status: an unreadable flow, a refused --set and
    // items that cannot be placed.
    int status = InvalidInput;
    {
        // The block ends the scene's life before FreeUserModules, since the scene holds a pointer
        // to the modules.
        FlowScene scene(&logger);
        scene.modules = &modules;
        FlowRecord flow;
        QString problem;
        if (!FlowDocument::ReadFile(flowPath, &modules, &flow, &problem)) {
            logger.LogError(QStringLiteral("Can't open flow '%1': %2").arg(EscapedText(flowPath), problem));
            result = QStringLiteral("invalid flow");
        } else if (!ApplySets(&flow)) {
            result = QStringLiteral("invalid argument");
        } else if (!CheckInputFiles(flow)) {
            // Checked after ApplySets, so that a path given with --set is the one looked at, and
            // before Place, so that no item is made for a run that cannot start.
            status = InputMissing;
            result = QStringLiteral("input file missing");
        } else if (!FlowDocument::Place(&scene, flow, flowPath)) {
            result = QStringLiteral("invalid flow");
        } else {
            // Entries follow the record's order, so items[i] belongs to flow.items[i]. An item the
            // run does not reach keeps the state ItemRun starts with.
            for (int i = 0; i < flow.items.size(); ++i) {
                ItemRun run;
                run.index = i;
                run.type = TypeText(flow.items[i].itemType);
                run.name = flow.items[i].name;
                items.append(run);
            }
            // The scene's ids count from 1 and the entries from 0: id 3 belongs to items[2].
            const QHash<int, FlowItem *> byId = scene.ItemsById();
            for (auto it = byId.begin(); it != byId.end(); ++it)
                indexOf.insert(it.value(), it.key() - 1);
            status = RunPlaced(&scene);
        }
        // Removes what the items made for themselves (Edit's copies). The
        // resets this sets off are not part of the run's log.
        logger.lineSink = nullptr;
        scene.ClearFlow();
    }
    FreeUserModules(&modules);
    DestroyLayoutLoader();
    // Comes after the teardown, so the total time and the peak memory include it. A summary or log
    // that cannot be written is reported but leaves the status as it is.
    Finish(status);
    return status;
}

// Changes the record in the order the sets were given, so a later one for the same setting wins.
// The first refusal ends it with the earlier changes already made, and Run then does not place the
// record.
bool FlowRunner::ApplySets(FlowRecord *flow)
{
    for (const RunnerArguments::Set &set : arguments.sets) {
        const auto refuse = [&](const QString &problem) {
            Log(QStringLiteral("[error] : "),
                QStringLiteral("[error] : --set '%1': %2").arg(QuotedText(set.text), problem));
            return false;
        };
        bool isIndex = false;
        // Text that reads as a whole number is taken as an index, even if an item has that text as
        // its name; -1 is therefore refused as out of range, not looked up as a name.
        const int index = set.item.toInt(&isIndex);
        int found = -1;
        if (isIndex) {
            if (index < 0 || index >= flow->items.size())
                return refuse(QStringLiteral("the flow has no item %1 (it has %2)").arg(index).arg(flow->items.size()));
            found = index;
        } else {
            for (int i = 0; i < flow->items.size(); ++i) {
                if (flow->items[i].name != set.item)
                    continue;
                // The search goes on after a match to find a second item of that name, where
                // taking the first could change the wrong one.
                if (found >= 0)
                    return refuse(QStringLiteral("items %1 and %2 are both named '%3': name the item by its index")
                                      .arg(found)
                                      .arg(i)
                                      .arg(QuotedText(set.item)));
                found = i;
            }
            if (found < 0)
                return refuse(QStringLiteral("no item is named '%1'").arg(QuotedText(set.item)));
        }
        FlowItemRecord &record = flow->items[found];
        bool isPath = false;
        QString problem;
        if (!FlowDocument::CheckSetting(record.itemType, set.setting, set.value, &isPath, &problem))
            return refuse(QStringLiteral("item %1 ('%2'): %3").arg(found).arg(QuotedText(record.name), problem));
        // An empty value removes the setting instead of storing an empty string. A relative path
        // counts from the start folder, not from the flow file's folder.
        if (set.value.isEmpty())
            record.settings.remove(set.setting);
        else
            record.settings.insert(set.setting, isPath ? Absolute(set.value) : set.value);
    }
    return true;
}

bool FlowRunner::CheckInputFiles(const FlowRecord &flow)
{
    for (int i = 0; i < flow.items.size(); ++i) {
        const FlowItemRecord &record = flow.items[i];
        if (record.itemType != IMPORT_ITEM)
            continue;
        for (const QString &key : {QStringLiteral("layoutFile"), QStringLiteral("techFile")}) {
            const QString path = record.settings.value(key);
            // A setting without a value is not a missing file, so it is passed over here.
            if (path.isEmpty())
                continue;
            const QFileInfo info(path);
            // The order decides the message: a missing file would fail the two later tests as
            // well, so existence comes first.
            const QString problem = !info.exists()   ? QStringLiteral("is missing")
                                    : !info.isFile() ? QStringLiteral("is not a regular file")
                                    : !info.isReadable() ? QStringLiteral("cannot be read")
                                                         : QString();
            if (!problem.isEmpty()) {
                Log(QStringLiteral("[error] : "), QStringLiteral("[error] : items[%1] ('%2'): the %3 '%4' %5")
                                                      .arg(i)
                                                      .arg(QuotedText(record.name), key, EscapedText(path), problem));
                return false;
            }
        }
    }
    return true;
}

int FlowRunner::RunPlaced(FlowScene *scene)
{
    // This and the two BackgroundWork settings below are global and stay set after the run.
    flowRunsUnattended = true;
    // Nobody would see a progress dialog, nor press its Cancel, and no
    // window waits: the work runs on this thread.
    BackgroundWork::dialogDelayMs = INT_MAX;
    BackgroundWork::runOnCallingThread = true;
    // The observer's functions hold a reference to this clock, so the observer must not be used
    // after this function returns.
    QElapsedTimer itemClock;
    FlowRunObserver observer;
    observer.stopRequested = [] { return stopSignal.load() != 0; };
    // For tests, which must stop a run at a known point on any machine:
    // before the item of that index the runner says so on standard error
    // and waits for a line (or the end) on standard input, or a signal.
    bool holdIndexGiven = false;
    // The value is 0 when the variable is unset or not a number, so the flag is needed as well:
    // without it each run would be held before item 0.
    const int holdIndex = qEnvironmentVariableIntValue("QUENLO_RUN_TEST_HOLD_BEFORE_ITEM", &holdIndexGiven);
    observer.beforeItem = [this, &itemClock, holdIndexGiven, holdIndex](FlowItem *item) {
        if (holdIndexGiven && indexOf.value(item, -1) == holdIndex) {
            std::fprintf(stderr, "held before item %d\n", holdIndex);
            std::fflush(stderr);
            // Until input comes or ends, or a signal's byte arrives.
            pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
            // Waits without a time limit. An interrupted poll is repeated unless a stop was
            // requested. The pipe covers a signal that comes between the test of stopSignal and
            // the poll, which would otherwise go on waiting.
            while (stopSignal.load() == 0 && ::poll(fds, stopPipe[0] >= 0 ? 2 : 1, -1) < 0 && errno == EINTR) {
            }
        }
        // Started after the hold, so that the waiting does not count as the item's time.
        itemClock.start();
    };
    observer.afterItem = [this, &itemClock](FlowItem *item, bool executed) {
        const int index = indexOf.value(item, -1);
        if (index < 0)
            return;
        ItemRun &run = items[index];
        run.ms = itemClock.elapsed();
        run.state = executed ? QStringLiteral("executed") : QStringLiteral("failed");
        // The files read are noted for a failed Import too, so the summary shows what it was
        // given; an Export's file is noted only if the item executed.
        if (auto *import = dynamic_cast<FlowItem_Import *>(item)) {
            run.read << import->layoutFilePath;
            if (!import->techFilePath.isEmpty())
                run.read << import->techFilePath;
        }
        auto *exportItem = dynamic_cast<FlowItem_Export *>(item);
        if (executed && exportItem && !exportItem->outputFileName().isEmpty())
            run.written << exportItem->outputFileName();
    };
    const FlowRunOutcome outcome = RunFlowObserved(scene, scene->logger, observer);
    // Tested before the outcome, so a stop during the last item counts as stopped even if the flow
    // completed.
    if (stopSignal.load() != 0) {
        result = QStringLiteral("stopped");
        // The shell's convention for a process ended by a signal: SIGTERM, 15, gives 143.
        return 128 + stopSignal.load();
    }
    if (outcome.completed) {
        // A comparison that found differences fails the job, so that a
        // batch of comparisons shows which ones in its log.
        for (QGraphicsItem *graphics : scene->items())
            if (auto *compare = dynamic_cast<FlowItem_Compare *>(graphics); compare && compare->foundDifferences) {
                result = QStringLiteral("differences found");
                return Differences;
            }
        result = QStringLiteral("completed");
        return Completed;
    }
    if (outcome.failed) {
        // An Import that cannot read its file: the input is at fault.
        const bool input = outcome.failed->itemType == IMPORT_ITEM;
        // Shares its status with a file found missing before the run; the result text tells the
        // two apart.
        result = input ? QStringLiteral("input file unreadable") : QStringLiteral("item failed");
        return input ? InputMissing : ItemFailed;
    }
    // The run neither completed nor named a failed item. It gets an error status, so that a batch
    // does not take it for a success.
    result = QStringLiteral("nothing to run");
    return InvalidInput;
}

void FlowRunner::Finish(int status)
{
    // Written before the log, so that a failure to write the summary still gets into the log file.
    if (!arguments.summaryPath.isEmpty()) {
        QJsonArray itemArray;
        // Empty when the run ended before its items were placed; the summary then has an empty
        // list.
        for (const ItemRun &run : items)
            itemArray.append(QJsonObject{{"index", run.index},
                                         {"type", run.type},
                                         {"name", run.name},
                                         {"state", run.state},
                                         {"ms", double(run.ms)},
                                         {"read", Files(run.read)},
                                         {"written", Files(run.written)}});
        const QJsonObject summary{{"flow", Absolute(arguments.flowPath)},
                                  {"exitStatus", status},
                                  {"result", result},
                                  {"ms", double(clock.elapsed())},
                                  {"peakResidentBytes", PeakResidentBytes()},
                                  {"items", itemArray}};
        if (!WriteWhole(Absolute(arguments.summaryPath), QJsonDocument(summary).toJson()))
            Log(QStringLiteral("[error] : "),
                QStringLiteral("[error] : Can't write the summary '%1'").arg(Absolute(arguments.summaryPath)));
    }
    if (!arguments.logPath.isEmpty()) {
        // Without the test, a run that logged nothing would write a single line break instead of
        // an empty file.
        const QByteArray text = logLines.isEmpty() ? QByteArray() : (logLines.join(QLatin1Char('\n')) + '\n').toUtf8();
        // The message about a failed log can only reach standard error; its prefix gets it past
        // quiet.
        if (!WriteWhole(Absolute(arguments.logPath), text))
            Log(QStringLiteral("[error] : "),
                QStringLiteral("[error] : Can't write the log '%1'").arg(Absolute(arguments.logPath)));
    }
}
