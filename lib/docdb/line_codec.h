// Text form of the database file: one compact JSON object per line.
// Record lines are {"key":..,"deleted":true,"store":..,"value":..} in that key
// order, so they are written by hand (QJsonObject would sort the keys).
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QString>

namespace docdb::codec {

// A one-key object whose key begins with "@" is stored inside {"@": ...} so that
// it can never be mistaken for a wrapper; these undo/do that at every depth.
QJsonObject wrapValue(const QJsonObject& value);
QJsonObject unwrapValue(const QJsonObject& value);

// A value's stored text: compact JSON with the "@" wrapping applied.
QByteArray encodeValue(const QJsonObject& value);
// The value back from its stored text (an empty object if the text is no object).
QJsonObject decodeValue(const QByteArray& text);
// Whether a stored text may hold a wrapped object (whose keys then read otherwise).
bool mayBeWrapped(QByteArrayView text);
// Whether text is one JSON value (an object when objectOnly) and nothing else,
// checked without building it. The bytes must be valid UTF-8.
bool isJson(QByteArrayView text, bool objectOnly);

// Appends a JSON string literal (UTF-8, only quote, backslash and controls escaped).
void appendString(QByteArray& out, const QString& text);
void appendUtf8String(QByteArray& out, QByteArrayView utf8);
// Appends one record line with its LF; valueText (from encodeValue) nullptr
// means a deletion line. An empty store name is the unnamed main store and is
// left out.
void appendRecordLine(QByteArray& out, const QString& store, const QString& key,
                      const QByteArray* valueText);
// The same from UTF-8 texts; value nullptr means a deletion line.
void appendRecordLine(QByteArray& out, QByteArrayView store, QByteArrayView key, const QByteArrayView* value);
// Appends the header line with its LF.
void appendHeaderLine(QByteArray& out);

struct Line {
    enum Kind {
        Invalid,    // not JSON
        NotObject,  // JSON, but not an object (isNull tells null apart)
        Record,     // has "key"
        Header,     // no "key", has "version"
        Other,      // an object with neither
    };
    Kind kind = Invalid;
    bool isNull = false;
    bool hasVersion = false;
    // Record lines: a line with "key" that is neither a deletion nor carries an
    // object value (or whose key/store is not text) is bad.
    bool bad = false;
    bool deleted = false;
    QString store;
    QString key;
    QByteArray valueText;  // the value as stored (see encodeValue)
};

// Parses one line (without its line end). The bytes must be valid UTF-8.
Line parseLine(QByteArrayView bytes);

// A record line in the exact shape this writer gives it: key and store without
// escapes, then "}" (a deletion) or the value and "}". The value's text is not
// checked here; a line of this shape whose value is one JSON object (as
// isJson) reads as parseLine reads it.
struct Envelope {
    QByteArrayView key;    // the key's bytes, between its quotes
    QByteArrayView store;  // empty for the main store
    QByteArrayView value;  // from "{" to before the line's last "}"; empty for a deletion
    bool deleted = false;
    bool storeGiven = false;  // the line names a store (possibly "")
};
bool scanEnvelope(QByteArrayView bytes, Envelope& out);

}  // namespace docdb::codec
