// Fuzz target: the checks a flow file's text meets before its items are
// read: the JSON parse, the search for a key given twice in one object, the
// quoting of file text in messages (one short line, whatever the text), and
// the layer expressions and Map tables of item settings (what parses prints
// back as itself), and a Map table and the boxes option applied to a small
// layout made from the same bytes (every shape stays, indexed on its layer);
// and the bytes split at newlines as quenlo-run's command line.

#include "BoundaryBoxes.h"
#include "GeometryDatatype.h"
#include "JsonDuplicateKeys.h"
#include "LayerExpression.h"
#include "LayerMapping.h"
#include "LogText.h"
#include "Layout.h"
#include "RunnerArguments.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QString>

#include <cstdlib>

namespace {

// Up to 16 shapes, their kind, layer, datatype and corners taken from the
// bytes; a structure reference among them; all in the layer index.
Layout *LayoutFrom(const uint8_t *data, size_t size)
{
    auto *layout = new Layout;
    auto *library = new Library;
    layout->libraries.push_back(library);
    auto *element = new Element;
    library->elements.push_back(element);
    for (size_t at = 0; at + 4 <= size && element->geometries.size() < 16; at += 4) {
        const int16_t layer = static_cast<int16_t>(data[at] % 8 - 2);
        const int16_t datatype = static_cast<int16_t>(data[at + 1] % 4);
        const int32_t w = data[at + 2] % 3, h = data[at + 3] % 3;
        Geometry *geometry = nullptr;
        switch (data[at] / 8 % 4) {
        case 0: geometry = new BoundaryGeometry; break;
        case 1: geometry = new PathGeometry; break;
        case 2: geometry = new BoxGeometry; break;
        default: {
            auto *reference = new SrefGeometry;
            reference->structureName = "SELF";
            reference->points = {{0, 0}};
            element->geometries.push_back(reference);
            continue;
        }
        }
        geometry->layer = layer;
        SetDatatype(geometry, datatype);
        geometry->points = {{0, 0}, {w, 0}, {w, h}, {0, h}, {0, data[at + 3] % 2 ? 0 : h}};
        element->geometries.push_back(geometry);
        Layer *entry = nullptr;
        for (Layer &known : library->layers)
            entry = known.number == layer ? &known : entry;
        if (!entry) {
            library->layers.push_back(Layer{layer, "n", {}});
            entry = &library->layers.back();
        }
        entry->geometries.push_back(geometry);
    }
    return layout;
}

// Every shape of the element once in the index, on the entry of its layer;
// entries of distinct numbers.
bool IndexIsSound(const Layout &layout, size_t shapes)
{
    const Library &library = *layout.libraries.front();
    size_t listed = 0;
    for (size_t i = 0; i < library.layers.size(); ++i) {
        for (size_t j = 0; j < i; ++j)
            if (library.layers[j].number == library.layers[i].number)
                return false;
        for (const Geometry *geometry : library.layers[i].geometries) {
            if (geometry->layer != library.layers[i].number)
                return false;
            bool found = false;
            for (const Geometry *own : library.elements.front()->geometries)
                found = found || own == geometry;
            if (!found)
                return false;
            ++listed;
        }
    }
    return listed == shapes;
}

size_t ShapesOf(const Layout &layout)
{
    size_t shapes = 0;
    for (const Geometry *geometry : layout.libraries.front()->elements.front()->geometries)
        shapes += geometry->kind != SREF;
    return shapes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<int>(size));
    QJsonParseError error;
    QJsonDocument::fromJson(bytes, &error);
    if (error.error == QJsonParseError::NoError) {
        int offset = -1;
        const QString duplicate = FirstDuplicateKey(bytes, &offset);
        if (!duplicate.isNull() && !duplicate.isEmpty() && (offset < 0 || offset >= bytes.size() || bytes[offset] != '"'))
            std::abort(); // a duplicate is reported where its key starts
    }
    const QString text = QString::fromUtf8(bytes);
    const QString quoted = QuotedText(text);
    if (quoted.size() > QuotedTextLength + 1 || quoted.contains(QLatin1Char('\n')) || quoted.contains(QLatin1Char('\r')))
        std::abort();
    if (EscapedText(text).contains(QLatin1Char('\n')))
        std::abort();

    QString problem;
    const LayerExpression expression = LayerExpression::Parse(text, &problem);
    if (expression.IsEmpty() == problem.isEmpty())
        std::abort(); // either an expression or a reason
    if (!expression.IsEmpty()) {
        QString again;
        if (LayerExpression::Parse(expression.Text(), &again).Text() != expression.Text())
            std::abort();
        expression.Selects(text.size() % 300, text.size() % 7);
    }

    RunnerArguments arguments;
    QString refused;
    if (RunnerArguments::Parse(text.split(QLatin1Char('\n')), &arguments, &refused) == !refused.isEmpty())
        std::abort(); // either parsed or refused with a reason
    for (const RunnerArguments::Set &set : arguments.sets)
        if (set.item.isEmpty() || set.setting.isEmpty() || set.setting.contains(QLatin1Char('.')))
            std::abort();

    const LayerMapping mapping = LayerMapping::Parse(text, &problem);
    if (!mapping.IsEmpty()) {
        if (LayerMapping::Parse(mapping.Text(), nullptr).Text() != mapping.Text())
            std::abort();
        Layout *layout = LayoutFrom(data, size);
        const size_t shapes = ShapesOf(*layout);
        mapping.ApplyTo(layout);
        ConvertRectanglesToBoxes(layout);
        if (ShapesOf(*layout) != shapes || !IndexIsSound(*layout, shapes))
            std::abort();
        DeleteLayout(layout);
    }
    return 0;
}
