#pragma once

// Boolean's rules. As text (in the flow file and on a command line) the
// rules are separated by ';', each
//     A OP B -> OUT
// with A and B layer expressions (as Extract's: "1", "5/0", "1-3,7"), OP one
// of AND, OR, XOR and NOT (A without B; any case), OUT a layer/datatype
// pair ("100/0"; "100" is 100/0). Applied in order, so a rule may read the
// output of an earlier one:
//     1 AND 2 -> 100/0; 100/0 NOT 3 -> 101/0

#include "LayerExpression.h"

#include <QString>
#include <QVector>

class BooleanRules {
public:
    enum Operation { And = 0, Or = 1, Xor = 2, Not = 3 }; // the library's numbers

    struct Rule {
        LayerExpression a, b;
        Operation operation = And;
        int outLayer = 0;
        int outDatatype = 0;
    };

    // No rules: Boolean hands on an unchanged copy.
    BooleanRules() = default;
    // Parses `text`; on failure answers no rules and puts the reason (which
    // rule, what is wrong) in `problem`.
    static BooleanRules Parse(const QString &text, QString *problem);

    bool IsEmpty() const { return rules.isEmpty(); }
    const QVector<Rule> &Rules() const { return rules; }
    // Normal form, which Parse reads back to the same.
    QString Text() const;
    static QString RuleText(const Rule &rule);
    static QString OperationText(Operation operation);

private:
    QVector<Rule> rules;
};
