/*
 * Turns the words of the command line into a RunnerArguments value, or into one sentence saying
 * why they are not valid. Parse goes through them once from left to right: IsOption recognises an
 * option in either spelling, and TakeValue fetches its value, moving the shared index on when that
 * value is a word of its own. Parsing stops at the first problem and leaves what it had stored by
 * then, so the result counts only when Parse returns true.
 */
#include "RunnerArguments.h"

#include "LogText.h"

namespace {

// "--name VALUE" or "--name=VALUE"; advances `at` past what it takes.
bool TakeValue(const QStringList &arguments, int &at, const QString &name, QString *value, QString *problem)
{
    // Only the name and the first '=' are cut off: "--log=a=b" gives "a=b", and "--log=" succeeds
    // with an empty value. In the other form the next word is taken whatever it looks like.
    const QString &argument = arguments.at(at);
    if (argument.startsWith(name + QLatin1Char('='))) {
        *value = argument.mid(name.size() + 1);
    } else if (at + 1 < arguments.size()) {
        *value = arguments.at(++at);
    } else {
        *problem = QStringLiteral("%1 needs a value").arg(name);
        return false;
    }
    return true;
}

// The '=' belongs to the test, so that a longer word such as "--settings" does not pass for
// "--set".
bool IsOption(const QString &argument, const QString &name)
{
    return argument == name || argument.startsWith(name + QLatin1Char('='));
}

} // namespace

// Fills `parsed` without resetting it. A repeated --log or --summary replaces the earlier value,
// while each --set is appended in the order given.
bool RunnerArguments::Parse(const QStringList &arguments, RunnerArguments *parsed, QString *problem)
{
    for (int at = 0; at < arguments.size(); ++at) {
        const QString &argument = arguments.at(at);
        QString value;
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            parsed->help = true;
        } else if (argument == QLatin1String("--quiet")) {
            parsed->quiet = true;
        } else if (IsOption(argument, QStringLiteral("--log"))) {
            if (!TakeValue(arguments, at, QStringLiteral("--log"), &parsed->logPath, problem))
                return false;
        } else if (IsOption(argument, QStringLiteral("--summary"))) {
            if (!TakeValue(arguments, at, QStringLiteral("--summary"), &parsed->summaryPath, problem))
                return false;
        } else if (IsOption(argument, QStringLiteral("--set"))) {
            if (!TakeValue(arguments, at, QStringLiteral("--set"), &value, problem))
                return false;
            // ITEM.SETTING=VALUE: settings have no '.', names may.
            const int equals = value.indexOf(QLatin1Char('='));
            // The dot is sought only left of the first '=', so dots and further '=' in the value
            // do no harm. In "2.outputFile=out/a.gds" `equals` is 12 and `dot` is 1, which gives
            // item "2", the 10 characters of "outputFile", and "out/a.gds".
            const int dot = equals < 0 ? -1 : value.leftRef(equals).lastIndexOf(QLatin1Char('.'));
            // Refuses a missing '=', a missing dot (-1), an empty item (dot at 0) and an empty
            // setting; an empty value passes.
            if (equals < 0 || dot <= 0 || dot + 1 == equals) {
                *problem = QStringLiteral("--set '%1': expected ITEM.SETTING=VALUE").arg(QuotedText(value));
                return false;
            }
            parsed->sets.append({value.left(dot), value.mid(dot + 1, equals - dot - 1), value.mid(equals + 1), value});
        } else if (argument.startsWith(QLatin1String("--"))) {
            *problem = QStringLiteral("unknown option '%1'").arg(QuotedText(argument));
            return false;
        } else if (parsed->flowPath.isEmpty()) {
            parsed->flowPath = argument;
        } else {
            *problem = QStringLiteral("one flow file only, not also '%1'").arg(QuotedText(argument));
            return false;
        }
    }
    // Can be checked only after the loop, as the flow file may follow the options.
    if (parsed->flowPath.isEmpty() && !parsed->help) {
        *problem = QStringLiteral("no flow file given");
        return false;
    }
    return true;
}

// The statuses listed here must agree with FlowRunner::ExitStatus; 130 and 143 are 128 plus the
// signal's number.
QString RunnerArguments::Usage()
{
    return QStringLiteral(
        "usage: quenlo-run FLOW.qflow [--set ITEM.SETTING=VALUE]... [--log FILE] [--summary FILE.json] [--quiet]\n"
        "\n"
        "Runs a saved flow without a window, as Flow > Run does, and never asks.\n"
        "  --set ITEM.SETTING=VALUE  gives an item a setting of the flow format before the run; ITEM is the\n"
        "                            item's index in the flow file or its name when no other item has it\n"
        "                            (IMPORT.layoutFile=in/a.gds, 2.outputFile=out/a.gds); paths are taken\n"
        "                            from the current folder; an empty VALUE removes the setting\n"
        "  --log FILE                writes every log line to FILE as well (the whole log, at the end)\n"
        "  --summary FILE.json       writes what each item did, its time and files, and the peak memory\n"
        "  --quiet                   only warnings and errors on standard error\n"
        "Exit status: 0 the flow ran to its end, 1 an item failed, 2 the flow file or an argument is\n"
        "invalid, 3 an input file is missing or unreadable, 4 the flow ran to its end and a Compare\n"
        "found differences, 130/143 stopped by SIGINT/SIGTERM.\n");
}
