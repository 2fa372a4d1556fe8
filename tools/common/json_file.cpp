#include "json_file.h"

#include "input_file.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QSet>
#include <QtCore/QVector>

#include <cstring>

namespace tool_options
{

TextPosition positionOf(const QByteArray &text, qint64 offset)
{
    TextPosition at;
    const qint64 end = qBound<qint64>(0, offset, text.size());
    for (qint64 i = 0; i < end; ++i) {
        const auto c = static_cast<unsigned char>(text.at(int(i)));
        if (c == '\n') {
            ++at.line;
            at.column = 1;
        } else if ((c & 0xC0) != 0x80) { // not a UTF-8 continuation byte
            ++at.column;
        }
    }
    return at;
}

namespace
{

// The decoded text of a JSON string literal (quotes included) that has
// escapes; Qt's own parser decodes it exactly as it does the document.
QString decodedKey(const QByteArray &literal)
{
    if (!literal.contains('\\'))
        return QString::fromUtf8(literal.mid(1, literal.size() - 2));
    const QJsonDocument doc = QJsonDocument::fromJson("[" + literal + "]");
    return doc.array().at(0).toString();
}

} // namespace

bool findDuplicateKey(const QByteArray &json, DuplicateKey *duplicate)
{
    // One frame per open bracket: for an object, its keys so far and
    // whether the next string is a key.
    struct Level {
        bool object = false;
        bool expectKey = false;
        QHash<QString, int> keys; // key: offset of its first appearance
    };
    QVector<Level> stack;
    const int n = json.size();
    for (int i = 0; i < n; ++i) {
        const char c = json.at(i);
        switch (c) {
        case '{':
            stack.append(Level{true, true, {}});
            break;
        case '[':
            stack.append(Level{false, false, {}});
            break;
        case '}':
        case ']':
            if (stack.isEmpty() || stack.constLast().object != (c == '}'))
                return false;
            stack.removeLast();
            break;
        case ',':
            if (!stack.isEmpty() && stack.constLast().object)
                stack.last().expectKey = true;
            break;
        case '"': {
            const int start = i;
            for (++i; i < n && json.at(i) != '"'; ++i) {
                if (json.at(i) == '\\')
                    ++i;
            }
            if (i >= n)
                return false;
            if (stack.isEmpty() || !stack.constLast().object || !stack.constLast().expectKey)
                break;
            Level &level = stack.last();
            level.expectKey = false;
            const QString key = decodedKey(json.mid(start, i - start + 1));
            const auto seen = level.keys.constFind(key);
            if (seen != level.keys.constEnd()) {
                duplicate->key = key;
                duplicate->first = positionOf(json, seen.value());
                duplicate->second = positionOf(json, start);
                return true;
            }
            level.keys.insert(key, start);
            break;
        }
        default:
            break;
        }
    }
    return false;
}

namespace
{

// Offset of the first byte that does not belong to a well-formed UTF-8
// sequence (no overlong forms, no surrogates, nothing above U+10FFFF); -1
// when there is none.
int firstNonUtf8(const QByteArray &text)
{
    const int n = text.size();
    for (int i = 0; i < n;) {
        const auto b = static_cast<unsigned char>(text.at(i));
        int more = 0;
        unsigned low = 0x80;
        unsigned high = 0xBF;
        if (b < 0x80) {
            ++i;
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            more = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            more = 2;
            low = b == 0xE0 ? 0xA0 : 0x80;
            high = b == 0xED ? 0x9F : 0xBF;
        } else if (b >= 0xF0 && b <= 0xF4) {
            more = 3;
            low = b == 0xF0 ? 0x90 : 0x80;
            high = b == 0xF4 ? 0x8F : 0xBF;
        } else {
            return i;
        }
        for (int k = 1; k <= more; ++k) {
            if (i + k >= n)
                return i;
            const auto c = static_cast<unsigned char>(text.at(i + k));
            if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF))
                return i;
        }
        i += more + 1;
    }
    return -1;
}

// What keeps a text from being UTF-8, in words (empty when it is UTF-8):
// a file saved as UTF-16 would otherwise be read as a string of NUL bytes
// and refused for a reason that names none of them.
QString encodingProblem(const QByteArray &text)
{
    const auto starts = [&](const char *bytes, int n) {
        return text.size() >= n && std::memcmp(text.constData(), bytes, size_t(n)) == 0;
    };
    if (starts("\xFF\xFE\0\0", 4) || starts("\0\0\xFE\xFF", 4))
        return QStringLiteral("the file is UTF-32 text (it starts with a byte order mark)");
    if (starts("\xFF\xFE", 2))
        return QStringLiteral("the file is UTF-16 text (it starts with the byte order mark FF FE)");
    if (starts("\xFE\xFF", 2))
        return QStringLiteral("the file is UTF-16 text (it starts with the byte order mark FE FF)");
    const int nul = text.indexOf('\0');
    if (nul >= 0) {
        const TextPosition at = positionOf(text, nul);
        return QStringLiteral("line %1, column %2: a NUL byte: the file looks like UTF-16 or "
                              "UTF-32 text")
            .arg(at.line)
            .arg(at.column);
    }
    const int bad = firstNonUtf8(text);
    if (bad >= 0) {
        const TextPosition at = positionOf(text, bad);
        return QStringLiteral("line %1, column %2: byte 0x%3 is not UTF-8 (a file in Latin-1 "
                              "or another 8-bit encoding?)")
            .arg(at.line)
            .arg(at.column)
            .arg(QString::number(static_cast<unsigned char>(text.at(bad)), 16)
                     .toUpper()
                     .rightJustified(2, QLatin1Char('0')));
    }
    return QString();
}

} // namespace

bool parseJsonObject(const QString &what, const QByteArray &bytes, QJsonObject *object,
                     QString *error)
{
    const QString encoding = encodingProblem(bytes);
    if (!encoding.isEmpty()) {
        *error = QStringLiteral("%1: %2; save it as UTF-8").arg(what, encoding);
        return false;
    }
    // A UTF-8 byte order mark, as some editors write, is no part of the JSON.
    const QByteArray json = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
    // Duplicates first: Qt's parser would keep only the last of them.
    DuplicateKey duplicate;
    if (findDuplicateKey(json, &duplicate)) {
        *error = QStringLiteral("%1: line %2, column %3: key \"%4\" appears twice in one object "
                                "(first at line %5, column %6)")
                     .arg(what)
                     .arg(duplicate.second.line)
                     .arg(duplicate.second.column)
                     .arg(duplicate.key)
                     .arg(duplicate.first.line)
                     .arg(duplicate.first.column);
        return false;
    }
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        // Qt's offset is just past the character that broke the document
        // (except for text after its end, where it is that text).
        const int offset = parseError.error == QJsonParseError::GarbageAtEnd
                               ? parseError.offset
                               : qMax(0, parseError.offset - 1);
        const TextPosition at = positionOf(json, offset);
        *error = QStringLiteral("%1: line %2, column %3: not valid JSON: %4")
                     .arg(what)
                     .arg(at.line)
                     .arg(at.column)
                     .arg(parseError.errorString());
        return false;
    }
    if (!doc.isObject()) {
        *error = QStringLiteral("%1: the top level must be a JSON object").arg(what);
        return false;
    }
    *object = doc.object();
    return true;
}

bool readJsonObjectFile(const QString &path, QJsonObject *object, QString *error)
{
    QByteArray bytes;
    if (!readInputFile(path, &bytes, error))
        return false;
    return parseJsonObject(path, bytes, object, error);
}

} // namespace tool_options
