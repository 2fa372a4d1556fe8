// A tool's JSON input file: read with the limits of input_file.h, parsed,
// and refused with a message that names the file, the line and the column
// (not the byte offset QJsonParseError gives), or a key that appears twice
// in one object (which QJsonDocument would silently take the last of).
#ifndef TARVIK_TOOLS_JSON_FILE_H
#define TARVIK_TOOLS_JSON_FILE_H

#include <QtCore/QByteArray>
#include <QtCore/QJsonObject>
#include <QtCore/QString>

namespace tool_options
{

// Line and column (both from 1, the column in characters) of a byte offset
// into UTF-8 text.
struct TextPosition {
    int line = 1;
    int column = 1;
};
TextPosition positionOf(const QByteArray &text, qint64 offset);

// The first key that appears twice in one object of a JSON text: false when
// there is none. Strings are compared as decoded ("a" and "\u0061" are the
// same key). Text that is not JSON gives false: the parser reports it.
struct DuplicateKey {
    QString key;
    TextPosition first;
    TextPosition second;
};
bool findDuplicateKey(const QByteArray &json, DuplicateKey *duplicate);

// The top-level object of a JSON file; false and "PATH: ..." otherwise.
bool readJsonObjectFile(const QString &path, QJsonObject *object, QString *error);
// The same for text already read (what names the text in messages).
bool parseJsonObject(const QString &what, const QByteArray &json, QJsonObject *object,
                     QString *error);

} // namespace tool_options

#endif
