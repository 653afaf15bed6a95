#include "Startup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QResource>
#include <QStringList>

namespace {
const QString ResourceFileName = QStringLiteral("Quenlo.rcc");
}

QString ProgramDirectory()
{
    // QCoreApplication::applicationDirPath() needs the application object,
    // which does not exist yet; the kernel names the executable directly.
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return exe.isEmpty() ? QString() : QFileInfo(exe).absolutePath();
}

QString RegisterResourceFile(const QString &programDir)
{
    if (!programDir.isEmpty()) {
        const QString besideProgram = QDir(programDir).filePath(ResourceFileName);
        if (QResource::registerResource(besideProgram))
            return besideProgram;
    }
    return QResource::registerResource(ResourceFileName) ? ResourceFileName : QString();
}

void ExtendLibraryPaths(const QString &programDir)
{
    // Anchored at the program's folder rather than the working directory,
    // so no plug-in is picked up from whatever folder the user starts in.
    if (programDir.isEmpty())
        return;
    const QDir dir(programDir);
    QStringList paths = QCoreApplication::libraryPaths();
    paths << dir.absolutePath() << dir.filePath(QStringLiteral("plugins")) << dir.filePath(QStringLiteral("platforms"));
    QCoreApplication::setLibraryPaths(paths);
}
