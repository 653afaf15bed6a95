#pragma once

// The command line of quenlo-run:
//     quenlo-run FLOW.qflow [--set ITEM.SETTING=VALUE]... [--log FILE]
//                [--summary FILE.json] [--quiet]
// Parsed before anything else happens; what the values mean (which item,
// which setting) is checked against the flow file later.

#include <QString>
#include <QStringList>
#include <QVector>

struct RunnerArguments {
    struct Set {
        QString item;    // an index in the flow file, or an item name
        QString setting; // a setting of the flow format
        QString value;   // as given; a path is taken from the current folder
        QString text;    // the whole argument, for messages
    };

    QString flowPath;
    QVector<Set> sets;
    QString logPath;     // empty: no log file
    QString summaryPath; // empty: no summary
    bool quiet = false;  // only warnings and errors on standard error
    bool help = false;

    // False with the reason when `arguments` (without the program name)
    // are not a valid command line.
    static bool Parse(const QStringList &arguments, RunnerArguments *parsed, QString *problem);
    static QString Usage();
};
