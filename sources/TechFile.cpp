#include "TechFile.h"

#include "Layout.h"

#include <QFile>
#include <QStringList>
#include <QTextStream>

namespace {

// Reads whitespace-separated words up to and including `word`. False when the
// stream ends first.
bool SkipPastWord(QTextStream &stream, const QString &word)
{
    QString read;
    for (;;) {
        stream >> read;
        if (read == word)
            return true;
        if (stream.atEnd())
            return false;
    }
}

void NameLayers(Library *library, int number, const QString &name)
{
    if (!library)
        return;
    const std::string utf8 = name.toUtf8().toStdString();
    for (Layer &layer : library->layers) {
        if (layer.number == number)
            layer.name = utf8;
    }
}

// One techLayers section, from the rest of the line that opened it to a line
// that is exactly ")". A ")" followed by a comment does not close it.
void ReadTechLayers(QTextStream &stream, Library *library)
{
    while (!stream.atEnd()) {
        const QString line = stream.readLine().trimmed();
        if (line == QLatin1String(")"))
            return;
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        // Only spaces separate the parts: a line laid out with tabs is not read.
        const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (parts.size() != 5 || parts[0] != QLatin1String("(") || parts[4] != QLatin1String(")"))
            continue;
        // Text that is not a number gives 0, as toInt does.
        NameLayers(library, parts[2].toInt(nullptr, 10), parts[1]);
    }
}

} // namespace

bool ApplyTechFile(const QString &techFilePath, Layout *layout)
{
    QFile file(techFilePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;

    Library *library = (layout && !layout->libraries.empty()) ? layout->libraries.front() : nullptr;
    QTextStream stream(&file);
    // Fixed rather than the locale's, so that a name reads the same everywhere.
    stream.setCodec("UTF-8");
    while (!stream.atEnd()) {
        if (!SkipPastWord(stream, QStringLiteral("layerDefinitions(")))
            break;
        if (!SkipPastWord(stream, QStringLiteral("techLayers(")))
            break;
        ReadTechLayers(stream, library);
    }
    return true;
}
