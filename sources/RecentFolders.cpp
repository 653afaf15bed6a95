/*
 * Keeps one folder path per kind of file in QSettings, under recentFolders/ plus the kind;
 * StartFolder reads back the key that Remember wrote.
 */
#include "RecentFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

const QString RecentFolders::Layout = QStringLiteral("layout");
const QString RecentFolders::TechFile = QStringLiteral("techFile");
const QString RecentFolders::Export = QStringLiteral("export");
const QString RecentFolders::Flow = QStringLiteral("flow");

namespace {

QString Key(const QString &kind)
{
    return QStringLiteral("recentFolders/") + kind;
}

} // namespace

QString RecentFolders::StartFolder(const QString &kind, const QString &fallback)
{
    const QString folder = QSettings(QStringLiteral("Quenlo"), QStringLiteral("Quenlo")).value(Key(kind)).toString();
    // Whether the folder still exists is tested at each call, since it may have gone since it was
    // stored.
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : fallback;
}

void RecentFolders::Remember(const QString &kind, const QString &chosenFile)
{
    if (chosenFile.isEmpty())
        return;
    // Choosing /a/b/top.gds stores /a/b, without the file name.
    QSettings(QStringLiteral("Quenlo"), QStringLiteral("Quenlo"))
        .setValue(Key(kind), QFileInfo(chosenFile).absolutePath());
}
