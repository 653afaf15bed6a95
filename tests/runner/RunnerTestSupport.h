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

struct Outcome {
    int status = -1;
    QString errors; // standard error
};

inline Outcome RunIn(const QString &folder, const QStringList &arguments,
              const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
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

