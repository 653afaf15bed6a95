/*
 * Chooses a short label for a layout file from its name alone, without opening the file.
 */
#include "LayoutFileType.h"

#include <QFileInfo>

QString LayoutFileTypeLabel(const QString &layoutFilePath)
{
    const QString suffix = QFileInfo(layoutFilePath).suffix().toLower();
    if (suffix == QLatin1String("gds") || suffix == QLatin1String("gdsii"))
        return QStringLiteral("GDSII");
    // A compressed stream, chip.gds.gz, is read as well.
    if (suffix == QLatin1String("gz")) {
        QString plain = layoutFilePath;
        plain.chop(3);
        if (LayoutFileTypeLabel(plain) == QLatin1String("GDSII"))
            return QStringLiteral("GDSII");
    }
    if (suffix == QLatin1String("msk"))
        return QStringLiteral("MSK");
    return QStringLiteral("???");
}
