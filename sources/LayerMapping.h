#pragma once

// Map's table: rows that renumber layers, or layer/datatype pairs, and name
// the layers they lead to. As text (in the flow file and on a command line)
// the rows are separated by ';', each
//     FROM [-> TO] ["NAME"]
// FROM and TO a layer ("5": every datatype, each kept) or a layer/datatype
// pair ("5/0"); a pair to a layer keeps the datatype. NAME in double quotes,
// with \" and \\ for a quote and a backslash. At least one of TO and NAME.
//     5/0 -> 7/0 "Metal 1"; 3 "Poly"; 8 -> 9

#include <QString>
#include <QVector>

struct Layout;

class LayerMapping {
public:
    struct Row {
        int fromLayer = 0;
        int fromDatatype = -1; // -1: every datatype
        bool renumbers = false;
        int toLayer = 0;
        int toDatatype = -1; // -1: the geometry keeps its datatype
        QString name;        // empty: the name stays
        bool names = false;  // whether the row gives a name (it may be empty)
    };

    // The empty mapping: changes nothing.
    LayerMapping() = default;
    // Parses `text`; on failure answers an empty mapping and puts the reason
    // (which row, at which character) in `problem`.
    static LayerMapping Parse(const QString &text, QString *problem);

    // One side of a row, "5" or "5/0" (datatype -1 for the first); false
    // with the reason otherwise.
    static bool ParseLayer(const QString &text, int *layer, int *datatype, QString *problem);
    // The text of one row.
    static QString RowText(const Row &row);

    bool IsEmpty() const { return rows.isEmpty(); }
    bool Renumbers() const;
    // Normal form, which Parse reads back to the same rows.
    QString Text() const;

    // On the first library of `layout`: each shape (boundary, path, text,
    // box) takes the layer and datatype of the first renumbering row that
    // matches it, all rows at once (so "1 -> 2; 2 -> 1" swaps); layer entries
    // that become equal merge, in order of first appearance, each keeping the
    // name of the entry that had its number before while some of that
    // entry's shapes stay there, or else that of the first entry moved into
    // it (so names follow the shapes in a swap). Then each naming row names the entry of the layer
    // it leads to (its TO, or its FROM), as UTF-8.
    void ApplyTo(Layout *layout) const;

    QVector<Row> rows;
};
