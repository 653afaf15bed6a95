#include "LayerExpression.h"

#include <QStringList>

#include <cstdint>
#include <limits>

namespace {

// GDSII layer and datatype numbers are 16-bit (-1 is the model's "none").
constexpr int kLowest = std::numeric_limits<int16_t>::min();
constexpr int kHighest = std::numeric_limits<int16_t>::max();

class Parser {
public:
    explicit Parser(const QString &text) : text(text) {}

    void SkipSpaces()
    {
        while (at < text.size() && text.at(at).isSpace())
            ++at;
    }
    bool Take(QChar c)
    {
        SkipSpaces();
        if (at < text.size() && text.at(at) == c) {
            ++at;
            return true;
        }
        return false;
    }
    bool AtEnd()
    {
        SkipSpaces();
        return at >= text.size();
    }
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
        if (Take(QLatin1Char('-'))) {
            if (!ReadNumber(what, last))
                return false;
            if (last < first)
                return Fail(QStringLiteral("the range %1-%2 is empty").arg(first).arg(last));
        }
        return true;
    }
    bool Fail(const QString &reason)
    {
        if (problem.isEmpty())
            problem = QStringLiteral("at character %1: %2").arg(at + 1).arg(reason);
        return false;
    }

    QString problem;

private:
    bool ReadNumber(const char *what, int &value)
    {
        SkipSpaces();
        const int start = at;
        if (at + 1 < text.size() && text.at(at) == QLatin1Char('-') && text.at(at + 1).isDigit())
            ++at;
        const int digits = at;
        while (at < text.size() && text.at(at).isDigit() && at - digits < 7)
            ++at;
        if (at == digits)
            return Fail(QStringLiteral("a %1 number or * expected").arg(QLatin1String(what)));
        bool ok = false;
        value = text.mid(start, at - start).toInt(&ok);
        if (!ok || value < kLowest || value > kHighest)
            return Fail(QStringLiteral("%1 number out of range (%2 to %3)")
                            .arg(QLatin1String(what))
                            .arg(kLowest)
                            .arg(kHighest));
        return true;
    }

    const QString &text;
    int at = 0;
};

} // namespace

LayerExpression LayerExpression::Parse(const QString &text, QString *problem)
{
    Parser parser(text);
    LayerExpression expression;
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
        return r.first == r.last ? QString::number(r.first) : QStringLiteral("%1-%2").arg(r.first).arg(r.last);
    };
    QStringList parts;
    for (const Term &term : terms)
        parts << (term.datatypes.any ? range(term.layers) : range(term.layers) + QLatin1Char('/') + range(term.datatypes));
    return parts.join(QLatin1Char(','));
}
