#include "JsonDuplicateKeys.h"

#include <QSet>
#include <QVector>

namespace {

// One open object or array. Arrays get a frame too, so that a comma inside one does not make the
// next string a key.
struct Frame {
    bool object = false;
    bool keyNext = false; // in an object: the next string is a key
    QSet<QString> keys;
};

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;
}

// The string that starts at the quote at `at`, decoded; `at` ends past its
// closing quote.
QString ReadString(const QByteArray &json, int &at)
{
    QByteArray utf8;
    QString decoded;
    ++at;
    while (at < json.size() && json[at] != '"') {
        if (json[at] != '\\') {
            utf8 += json[at++];
            continue;
        }
        // Plain bytes are converted as a run, since one UTF-8 character can span several of them.
        decoded += QString::fromUtf8(utf8);
        utf8.clear();
        const char kind = at + 1 < json.size() ? json[at + 1] : '\\';
        at += 2;
        switch (kind) {
        case 'b': decoded += QChar('\b'); break;
        case 'f': decoded += QChar('\f'); break;
        case 'n': decoded += QChar('\n'); break;
        case 'r': decoded += QChar('\r'); break;
        case 't': decoded += QChar('\t'); break;
        case 'u': {
            ushort code = 0;
            for (int i = 0; i < 4 && at < json.size(); ++i, ++at)
                code = static_cast<ushort>(code * 16 + HexValue(json[at]));
            decoded += QChar(code); // a surrogate pair arrives as two halves
            break;
        }
        default: decoded += QLatin1Char(kind); break; // \" \\ \/
        }
    }
    ++at;
    return decoded + QString::fromUtf8(utf8);
}

} // namespace

QString FirstDuplicateKey(const QByteArray &json, int *offset)
{
    // In {"a":1,"b":{"a":2},"a":3} the inner "a" has its own frame; the answer is "a" with offset
    // 19.
    QVector<Frame> frames;
    for (int at = 0; at < json.size();) {
        const char c = json[at];
        if (c == '"') {
            const int start = at;
            const QString text = ReadString(json, at);
            if (!frames.isEmpty() && frames.last().object && frames.last().keyNext) {
                frames.last().keyNext = false;
                if (frames.last().keys.contains(text)) {
                    if (offset)
                        *offset = start;
                    return text;
                }
                frames.last().keys.insert(text);
            }
            // ReadString has already moved `at` past the closing quote.
            continue;
        }
        if (c == '{' || c == '[') {
            Frame frame;
            frame.object = c == '{';
            frame.keyNext = frame.object;
            frames.append(frame);
        } else if ((c == '}' || c == ']') && !frames.isEmpty()) {
            frames.removeLast();
        } else if (c == ',' && !frames.isEmpty() && frames.last().object) {
            frames.last().keyNext = true;
        }
        ++at;
    }
    return QString();
}
