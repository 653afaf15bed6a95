// Fuzz target: the checks a flow file's text meets before its items are
// read: the JSON parse, the search for a key given twice in one object, the
// quoting of file text in messages (one short line, whatever the text), and
// the layer expressions of item settings (what parses prints back as itself).

#include "JsonDuplicateKeys.h"
#include "LayerExpression.h"
#include "LogText.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QString>

#include <cstdlib>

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
    return 0;
}
