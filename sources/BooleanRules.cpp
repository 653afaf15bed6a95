/*
 * Converts Boolean rules between their text and a list of Rule values. Parse splits the text at
 * semicolons and has ParseRule take each piece apart, output first and then the operands around
 * the operator. One bad rule discards the whole list, so a caller gets the complete sequence or
 * none of it.
 */
#include "BooleanRules.h"

#include "LayerMapping.h"

#include <QRegularExpression>
#include <QStringList>

#include <tuple>

namespace {

// Indexed by Operation, so the order must follow the enum's values.
const char *const OperationNames[] = {"AND", "OR", "XOR", "NOT"};

// One rule; false with the reason.
bool ParseRule(const QString &text, BooleanRules::Rule &rule, QString *reason)
{
    const int arrow = text.lastIndexOf(QLatin1String("->"));
    if (arrow < 0) {
        *reason = QStringLiteral("no '->' before the output layer");
        return false;
    }
    const QString left = text.left(arrow), out = text.mid(arrow + 2).trimmed();
    // The operator needs whitespace on both sides, and the first one found splits the rule: in "1
    // AND 2 OR 3" the second operand is "2 OR 3", left for LayerExpression::Parse to judge.
    static const QRegularExpression operation(QStringLiteral("\\s(AND|OR|XOR|NOT)\\s"),
                                              QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = operation.match(left);
    if (!match.hasMatch()) {
        *reason = QStringLiteral("no operation (AND, OR, XOR or NOT) between two layer expressions");
        return false;
    }
    const QString name = match.captured(1).toUpper();
    for (int k = 0; k < 4; ++k)
        if (name == QLatin1String(OperationNames[k]))
            rule.operation = BooleanRules::Operation(k);
    QString problem;
    for (const auto &[side, field, label] :
         {std::make_tuple(left.left(match.capturedStart()), &rule.a, "first"),
          std::make_tuple(left.mid(match.capturedEnd()), &rule.b, "second")}) {
        if (side.trimmed().isEmpty()) {
            *reason = QStringLiteral("the %1 layer expression is missing").arg(QLatin1String(label));
            return false;
        }
        *field = LayerExpression::Parse(side, &problem);
        if (!problem.isEmpty()) {
            *reason = QStringLiteral("the %1 layer expression: %2").arg(QLatin1String(label), problem);
            return false;
        }
    }
    // A datatype still negative after parsing counts as not given and becomes 0.
    int layer = 0, datatype = -1;
    if (!LayerMapping::ParseLayer(out, &layer, &datatype, &problem)) {
        *reason = QStringLiteral("the output layer: %1").arg(problem);
        return false;
    }
    rule.outLayer = layer;
    rule.outDatatype = datatype < 0 ? 0 : datatype;
    return true;
}

} // namespace

BooleanRules BooleanRules::Parse(const QString &text, QString *problem)
{
    BooleanRules parsed;
    const QStringList parts = text.split(QLatin1Char(';'));
    for (int k = 0; k < parts.size(); ++k) {
        // Blank pieces, as after a trailing semicolon, are skipped but still counted, so in "1 AND
        // 2 -> 3;;x" the error names rule 3.
        if (parts[k].trimmed().isEmpty())
            continue;
        Rule rule;
        QString reason;
        if (!ParseRule(parts[k], rule, &reason)) {
            if (problem)
                *problem = QStringLiteral("rule %1: %2").arg(k + 1).arg(reason);
            return BooleanRules();
        }
        parsed.rules.append(rule);
    }
    // Clearing the text lets a caller that reuses the string tell success from an earlier failure.
    if (problem)
        problem->clear();
    return parsed;
}

QString BooleanRules::OperationText(Operation operation)
{
    return QLatin1String(OperationNames[int(operation)]);
}

QString BooleanRules::RuleText(const Rule &rule)
{
    // The three texts are filled in together, then the numbers take the lowest markers left, %4
    // and %5.
    return QStringLiteral("%1 %2 %3 -> %4/%5")
        .arg(rule.a.Text(), OperationText(rule.operation), rule.b.Text())
        .arg(rule.outLayer)
        .arg(rule.outDatatype);
}

QString BooleanRules::Text() const
{
    // Without rules this gives an empty string, which Parse reads back as no rules.
    QStringList texts;
    for (const Rule &rule : rules)
        texts.append(RuleText(rule));
    return texts.join(QLatin1String("; "));
}
