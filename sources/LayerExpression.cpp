/*
 * Turns the text of a layer expression into a list of terms and back, and tests layer/datatype
 * pairs against it. Parse reads the text through Parser, which adds ranges to the scanner. Terms
 * may overlap, as one match is enough for Selects.
 */
#include "LayerExpression.h"

#include "TextScanner.h"

#include <QStringList>

namespace {

class Parser : public TextScanner {
public:
    using TextScanner::TextScanner;

    // A number, "*" or "first-last"; false with `problem` set otherwise.
    bool ReadRange(const char *what, bool &any, int &first, int &last)
    {
        if (Take(QLatin1Char('*'))) {
            any = true;
            return true;
        }
        any = false;
        if (!ReadNumber(what, first))
            return false;
        last = first;
        // After a number a '-' separates the ends of a range: "-9--7" gives first -9, then the
        // separator, then last -7.
        if (Take(QLatin1Char('-'))) {
            if (!ReadNumber(what, last))
                return false;
            if (last < first)
                return Fail(QStringLiteral("the range %1-%2 is empty").arg(first).arg(last));
        }
        return true;
    }

private:
    bool ReadNumber(const char *what, int &value)
    {
        return TextScanner::ReadNumber(what, QStringLiteral("a %1 number or * expected").arg(QLatin1String(what)), value);
    }
};

} // namespace

LayerExpression LayerExpression::Parse(const QString &text, QString *problem)
{
    Parser parser(text);
    LayerExpression expression;
    // A comma leads back to the top of the loop, where a range must follow, so "5," is refused.
    bool ok = !parser.AtEnd() || parser.Fail(QStringLiteral("the expression is empty"));
    while (ok) {
        Term term;
        ok = parser.ReadRange("layer", term.layers.any, term.layers.first, term.layers.last);
        if (ok && parser.Take(QLatin1Char('/')))
            ok = parser.ReadRange("datatype", term.datatypes.any, term.datatypes.first, term.datatypes.last);
        else
            term.datatypes.any = true;
        if (!ok)
            break;
        expression.terms.append(term);
        if (parser.AtEnd())
            break;
        if (!parser.Take(QLatin1Char(',')))
            ok = parser.Fail(QStringLiteral("',' expected"));
    }
    if (!ok) {
        if (problem)
            *problem = parser.problem;
        // The terms read before the mistake are dropped too, so no caller works with half an
        // expression.
        return LayerExpression();
    }
    return expression;
}

LayerExpression LayerExpression::OfLayers(const QVector<int> &layers)
{
    LayerExpression expression;
    for (int layer : layers) {
        Term term;
        term.layers.first = term.layers.last = layer;
        term.datatypes.any = true;
        expression.terms.append(term);
    }
    return expression;
}

bool LayerExpression::Selects(int layer, int datatype) const
{
    for (const Term &term : terms)
        if (term.layers.Contains(layer) && term.datatypes.Contains(datatype))
            return true;
    return false;
}

QString LayerExpression::Text() const
{
    const auto range = [](const Range &r) {
        if (r.any)
            return QStringLiteral("*");
        // A range of one number shortens: "5-5" comes out as "5".
        return r.first == r.last ? QString::number(r.first) : QStringLiteral("%1-%2").arg(r.first).arg(r.last);
    };
    QStringList parts;
    for (const Term &term : terms)
        parts << (term.datatypes.any ? range(term.layers) : range(term.layers) + QLatin1Char('/') + range(term.datatypes));
    return parts.join(QLatin1Char(','));
}
