#include "LogText.h"

QString EscapedText(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        const ushort code = c.unicode();
        if (code == '\n')
            escaped += QLatin1String("\\n");
        else if (code == '\r')
            escaped += QLatin1String("\\r");
        else if (code == '\t')
            escaped += QLatin1String("\\t");
        else if (code < 0x20 || code == 0x7F || code == 0x2028 || code == 0x2029)
            escaped += QStringLiteral("\\x%1").arg(code, code > 0xFF ? 4 : 2, 16, QLatin1Char('0'));
        else
            escaped += c;
    }
    return escaped;
}

QString QuotedText(const QString &text)
{
    // Only the start is escaped: the escapes of a huge name are not worth
    // making. Escapes count towards the length too.
    QString quoted = EscapedText(text.left(QuotedTextLength + 1));
    if (text.size() <= QuotedTextLength && quoted.size() <= QuotedTextLength)
        return quoted;
    quoted.truncate(QuotedTextLength);
    if (!quoted.isEmpty() && QChar::isHighSurrogate(quoted.at(quoted.size() - 1).unicode()))
        quoted.chop(1); // not half a character
    return quoted + QChar(0x2026);
}
