/*
 * Parses the table of layer rows, writes it back as text and applies it to the first library of a
 * layout. RowParser fills one Row at a time, with -1 for a datatype that is not given. ApplyTo
 * works in two passes: shapes are renumbered and regrouped first, and names are set after that,
 * because a naming row refers to the layer numbers that result.
 */
#include "LayerMapping.h"

#include "GeometryDatatype.h"
#include "Layout.h"
#include "TextScanner.h"

#include <QStringList>

#include <map>

namespace {

class RowParser : public TextScanner {
public:
    using TextScanner::TextScanner;

    // "L" or "L/D"; datatype -1 when only the layer is given.
    bool ReadLayer(const char *what, int &layer, int &datatype)
    {
        if (!ReadNumber(what, "layer", layer))
            return false;
        datatype = -1;
        return !Take(QStringLiteral("/")) || ReadNumber(what, "datatype", datatype);
    }
    bool ReadName(QString &name)
    {
        // The caller must have seen the quote with Peek, as it is skipped unchecked. From here the
        // characters are taken one by one, so spaces in the name are kept.
        ++at; // the opening quote
        name.clear();
        while (at < text.size()) {
            const QChar c = text.at(at++);
            if (c == QLatin1Char('"'))
                return true;
            if (c == QLatin1Char('\\')) {
                if (at >= text.size() || (text.at(at) != QLatin1Char('"') && text.at(at) != QLatin1Char('\\')))
                    return Fail(QStringLiteral("only \\\" and \\\\ may follow a backslash in a name"));
                name += text.at(at++);
                continue;
            }
            name += c;
        }
        return Fail(QStringLiteral("the name has no closing quote"));
    }

private:
    // "a source layer number expected", or without a side "a layer ...".
    bool ReadNumber(const char *side, const char *what, int &value)
    {
        const QString expected = *side ? QStringLiteral("a %1 %2 number expected").arg(QLatin1String(side), QLatin1String(what))
                                       : QStringLiteral("a %1 number expected").arg(QLatin1String(what));
        return TextScanner::ReadNumber(what, expected, value);
    }
};

QString LayerText(int layer, int datatype)
{
    return datatype < 0 ? QString::number(layer) : QStringLiteral("%1/%2").arg(layer).arg(datatype);
}

QString QuotedName(QString name)
{
    // Backslashes come first. The other way round, the backslash just put before a quote would be
    // doubled, and ReadName would end the name at that quote.
    name.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    name.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + name + QLatin1Char('"');
}

} // namespace

LayerMapping LayerMapping::Parse(const QString &text, QString *problem)
{
    RowParser parser(text);
    LayerMapping mapping;
    bool ok = !parser.AtEnd() || parser.Fail(QStringLiteral("the table is empty"));
    while (ok) {
        Row row;
        ok = parser.ReadLayer("source", row.fromLayer, row.fromDatatype);
        if (ok && parser.Take(QStringLiteral("->"))) {
            row.renumbers = true;
            ok = parser.ReadLayer("target", row.toLayer, row.toDatatype);
        }
        if (ok && parser.Peek(QLatin1Char('"'))) {
            row.names = true;
            ok = parser.ReadName(row.name);
        }
        if (ok && !row.renumbers && !row.names)
            ok = parser.Fail(QStringLiteral("'->' or a name in double quotes expected"));
        if (!ok)
            break;
        mapping.rows.append(row);
        if (parser.AtEnd())
            break;
        if (!parser.Take(QStringLiteral(";")))
            ok = parser.Fail(QStringLiteral("';' expected"));
        else if (parser.AtEnd())
            break; // a trailing ';' ends the table
    }
    if (!ok) {
        if (problem)
            *problem = parser.problem;
        return LayerMapping();
    }
    return mapping;
}

// `layer` and `datatype` must not be null, and they may be changed even when the answer is false:
// "5/x" has set the datatype to -1 before it fails. `problem` may be null.
bool LayerMapping::ParseLayer(const QString &text, int *layer, int *datatype, QString *problem)
{
    RowParser parser(text);
    if (parser.ReadLayer("", *layer, *datatype) && (parser.AtEnd() || parser.Fail(QStringLiteral("unexpected text"))))
        return true;
    if (problem)
        *problem = parser.problem;
    return false;
}

QString LayerMapping::RowText(const Row &row)
{
    QString text = LayerText(row.fromLayer, row.fromDatatype);
    if (row.renumbers)
        text += QStringLiteral(" -> ") + LayerText(row.toLayer, row.toDatatype);
    if (row.names)
        text += QLatin1Char(' ') + QuotedName(row.name);
    return text;
}

bool LayerMapping::Renumbers() const
{
    for (const Row &row : rows)
        if (row.renumbers)
            return true;
    return false;
}

QString LayerMapping::Text() const
{
    QStringList parts;
    for (const Row &row : rows)
        parts << RowText(row);
    return parts.join(QStringLiteral("; "));
}

void LayerMapping::ApplyTo(Layout *layout) const
{
    if (!layout || layout->libraries.empty() || !layout->libraries.front())
        return;
    std::vector<Layer> &layers = layout->libraries.front()->layers;

    // Without a renumbering row the list is not rebuilt, so its entries keep their order and none
    // merge.
    if (Renumbers()) {
        std::vector<Layer> merged;
        std::map<int, size_t> entryOf; // layer number -> index in `merged`
        std::vector<bool> keepsOwnShapes; // by index in `merged`
        // Finds or makes the entry for a layer number. It answers an index, since a reference into
        // `merged` could dangle once the vector grows.
        const auto entry = [&](int number, const std::string &firstName) -> size_t {
            auto found = entryOf.find(number);
            if (found != entryOf.end())
                return found->second;
            entryOf.emplace(number, merged.size());
            Layer made;
            made.number = static_cast<int16_t>(number);
            made.name = firstName;
            merged.push_back(std::move(made));
            keepsOwnShapes.push_back(false);
            return merged.size() - 1;
        };
        for (Layer &layer : layers) {
            for (Geometry *geometry : layer.geometries) {
                // Read before a row changes the shape, so that rows match the datatype the shape
                // came with.
                const int datatype = DatatypeOf(geometry);
                for (const Row &row : rows) {
                    if (!row.renumbers || row.fromLayer != geometry->layer
                        || (row.fromDatatype >= 0 && row.fromDatatype != datatype))
                        continue;
                    geometry->layer = static_cast<int16_t>(row.toLayer);
                    if (row.toDatatype >= 0)
                        SetDatatype(geometry, static_cast<int16_t>(row.toDatatype));
                    // The first matching row ends the search. Otherwise, with "1 -> 2; 2 -> 1", a
                    // shape moved from 1 to 2 would match the second row and go back to 1.
                    break;
                }
                // Shapes are grouped by their own layer number, also those that no row matched.
                const size_t into = entry(geometry->layer, layer.name);
                merged[into].geometries.push_back(geometry);
                // A shape that stays on its entry's number brings that entry's name back. With "1
                // -> 2", layer 1 "A" and layer 2 "B", the first shape moved makes entry 2 as "A",
                // and the first shape found staying in 2 renames it "B". The flag lets only the
                // first such entry decide.
                if (geometry->layer == layer.number && !keepsOwnShapes[into]) {
                    keepsOwnShapes[into] = true;
                    merged[into].name = layer.name;
                }
            }
            // An entry without shapes stays as it was.
            if (layer.geometries.empty())
                entry(layer.number, layer.name);
        }
        // Replaced only after the loop, which still walks the old entries.
        layers = std::move(merged);
    }

    for (const Row &row : rows) {
        if (!row.names)
            continue;
        // The name goes to the whole layer, even when the row gives a datatype: 5/0 -> 7/0 "M"
        // names layer 7. If two rows name the same layer, the later one wins; a number without an
        // entry is passed over.
        const int number = row.renumbers ? row.toLayer : row.fromLayer;
        for (Layer &layer : layers)
            if (layer.number == number)
                layer.name = row.name.toStdString();
    }
}
