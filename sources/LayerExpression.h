#pragma once

// Which layers, or layer/datatype pairs, an item works on, as layout
// engineers write them: "*" (all), "5" (layer 5, every datatype), "5/0",
// "5/*", ranges "1-10" and "1-10/0-3", and lists of these, "5,9,10/2".
// Numbers are 16-bit and may be negative ("-5", "-9--7").
// Spaces are allowed around the parts. For a text the datatype is its text
// type, for a box its box type.

#include <QString>
#include <QVector>

class LayerExpression {
public:
    // The empty expression: selects nothing.
    LayerExpression() = default;

    // Parses `text`; on failure answers an empty expression and puts the
    // reason (with the position, counted from 1) in `problem`.
    static LayerExpression Parse(const QString &text, QString *problem);
    // Layer numbers as a list ("1,5,9"), every datatype of each.
    static LayerExpression OfLayers(const QVector<int> &layers);

    bool IsEmpty() const { return terms.isEmpty(); }
    bool Selects(int layer, int datatype) const;
    // Normal form of the expression, which Parse reads back to the same.
    QString Text() const;

private:
    struct Range {
        int first = 0;
        int last = 0;
        bool any = false; // "*"
        bool Contains(int value) const { return any || (value >= first && value <= last); }
    };
    struct Term {
        Range layers;
        Range datatypes;
    };
    QVector<Term> terms;
};
