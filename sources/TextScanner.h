#pragma once

// The scanning the small setting languages share (layer expressions, Map
// tables): a position in the text, spaces skipped before each token, and
// the first problem, told "at character N: reason" (counted from 1).

#include <QString>

#include <cstdint>
#include <limits>

class TextScanner {
public:
    // GDSII layer and datatype numbers are 16-bit (-1 is the model's "none").
    static constexpr int Lowest = std::numeric_limits<int16_t>::min();
    static constexpr int Highest = std::numeric_limits<int16_t>::max();

    explicit TextScanner(const QString &text) : text(text) {}

    void SkipSpaces()
    {
        while (at < text.size() && text.at(at).isSpace())
            ++at;
    }
    bool AtEnd()
    {
        SkipSpaces();
        return at >= text.size();
    }
    bool Peek(QChar c)
    {
        SkipSpaces();
        return at < text.size() && text.at(at) == c;
    }
    bool Take(QChar c)
    {
        if (!Peek(c))
            return false;
        ++at;
        return true;
    }
    bool Take(const QString &word)
    {
        SkipSpaces();
        if (text.midRef(at, word.size()) != word)
            return false;
        at += word.size();
        return true;
    }
    // Keeps the first problem only: later ones follow from it.
    bool Fail(const QString &reason)
    {
        if (problem.isEmpty())
            problem = QStringLiteral("at character %1: %2").arg(at + 1).arg(reason);
        return false;
    }

    // A 16-bit number, negative ones too ("-5"; "5-9" stays a range). On
    // failure `noDigits` or "`what` number out of range (...)" is the problem.
    bool ReadNumber(const char *what, const QString &noDigits, int &value)
    {
        SkipSpaces();
        const int start = at;
        if (at + 1 < text.size() && text.at(at) == QLatin1Char('-') && text.at(at + 1).isDigit())
            ++at;
        const int digits = at;
        while (at < text.size() && text.at(at).isDigit() && at - digits < 7)
            ++at;
        if (at == digits)
            return Fail(noDigits);
        bool ok = false;
        value = text.mid(start, at - start).toInt(&ok);
        if (!ok || value < Lowest || value > Highest)
            return Fail(QStringLiteral("%1 number out of range (%2 to %3)").arg(QLatin1String(what)).arg(Lowest).arg(Highest));
        return true;
    }

    QString problem;

protected:
    const QString &text;
    int at = 0;
};
