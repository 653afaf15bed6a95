#pragma once

// What the tests of quenlo-run share: flow files written as text, and the
// runner started as a process the way a batch job starts it.

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

inline const QString RunnerPath = QStringLiteral(QUENLO_RUN_PATH);

inline bool WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QString Item(int type, const QString &name, int y, const QString &settings = QString())
{
    return QStringLiteral("{\"type\": %1, \"name\": \"%2\", \"x\": 0, \"y\": %3%4}")
        .arg(type)
        .arg(name)
        .arg(y)
        .arg(settings.isEmpty() ? QString() : QStringLiteral(", \"settings\": {%1}").arg(settings));
}

// A chain of the items, each joined to the next.
inline QByteArray Flow(const QStringList &items)
{
    QStringList connections;
    for (int i = 0; i + 1 < items.size(); ++i)
        connections << QStringLiteral("{\"from\": {\"item\": %1, \"port\": 0}, \"to\": {\"item\": %2, \"port\": 0}}")
                           .arg(i)
                           .arg(i + 1);
    return QStringLiteral("{\"format\": \"Quenlo flow\", \"version\": 2, \"items\": [%1], \"connections\": [%2]}")
        .arg(items.join(','), connections.join(','))
        .toUtf8();
}

// The environment of a runner started by a test. In the sanitizer build the
// leak check at a child's exit stops all its threads through ptrace, which
// fails now and then ("LeakSanitizer has encountered a fatal error") when
// many such processes start and end at once under ctest -j; the runner's
// code is leak-checked in-process by the app tests, so its children here
// run without it. Address and undefined-behaviour checks stay on.
inline QProcessEnvironment RunnerEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
    if (!asan.isEmpty()) {
        asan.replace(QStringLiteral("detect_leaks=1"), QStringLiteral("detect_leaks=0"));
        environment.insert(QStringLiteral("ASAN_OPTIONS"), asan);
    }
    return environment;
}

struct Outcome {
    int status = -1;
    QString errors; // standard error
};

inline Outcome RunIn(const QString &folder, const QStringList &arguments,
              const QProcessEnvironment &environment = RunnerEnvironment())
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessEnvironment(environment);
    process.start(RunnerPath, arguments);
    if (!process.waitForFinished(120000))
        return {};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardError())};
}

