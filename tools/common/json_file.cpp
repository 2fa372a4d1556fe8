#include "json_file.h"

#include "input_file.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QSet>
#include <QtCore/QVector>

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

bool parseJsonObject(const QString &what, const QByteArray &json, QJsonObject *object,
                     QString *error)
{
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
