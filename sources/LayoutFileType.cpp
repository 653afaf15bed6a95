/*
 * Turns a file name's extension into a short display label without opening the file.
 */
#include "LayoutFileType.h"

#include <QFileInfo>

QString LayoutFileTypeLabel(const QString &layoutFilePath)
{
    // "chip.v2.GDS" gives "gds" here.
    const QString suffix = QFileInfo(layoutFilePath).suffix().toLower();
    if (suffix == QLatin1String("gds") || suffix == QLatin1String("gdsii"))
        return QStringLiteral("GDSII");
    if (suffix == QLatin1String("msk"))
        return QStringLiteral("MSK");
    return QStringLiteral("???");
}
