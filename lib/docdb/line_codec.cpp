/*
 * Writes and reads database lines, with a quick route for lines in the writer's own shape and Qt's
 * parser for the rest. appendRecordLine fixes the field order that scanEnvelope matches byte by
 * byte, so the two must change together. parseLine tries that scan first, lets isJson check the
 * value, and otherwise builds a QJsonDocument. Values are converted separately: encodeValue makes
 * the text that goes into a line, and decodeValue turns Line::valueText back into an object,
 * undoing the "@" wrapping.
 */
#include "docdb/line_codec.h"

#include "docdb/format.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <cstring>

namespace docdb::codec {
namespace {

const QString kWrapKey = QStringLiteral("@");

QJsonValue wrapAny(const QJsonValue& v);
QJsonValue unwrapAny(const QJsonValue& v);

// Wraps the members' values but not the object itself; wrapValue decides on that, and the two
// recurse through wrapAny down to the scalars.
QJsonObject wrapChildren(const QJsonObject& o) {
    QJsonObject out;
    for (auto it = o.begin(); it != o.end(); ++it)
        out.insert(it.key(), wrapAny(it.value()));
    return out;
}

QJsonArray wrapList(const QJsonArray& a) {
    QJsonArray out;
    for (const QJsonValue& v : a)
        out.append(wrapAny(v));
    return out;
}

QJsonValue wrapAny(const QJsonValue& v) {
    if (v.isObject())
        return wrapValue(v.toObject());
    if (v.isArray())
        return wrapList(v.toArray());
    return v;
}

// Inside a wrapper the object is taken as it stands; only its children are read
// again, so {"@":{"@":1}} comes back as {"@":1}, not as 1.
QJsonValue unwrapChildren(const QJsonValue& v) {
    if (v.isObject()) {
        const QJsonObject o = v.toObject();
        QJsonObject out;
        for (auto it = o.begin(); it != o.end(); ++it)
            out.insert(it.key(), unwrapAny(it.value()));
        return out;
    }
    if (v.isArray()) {
        QJsonArray out;
        for (const QJsonValue& e : v.toArray())
            out.append(unwrapAny(e));
        return out;
    }
    return v;
}

QJsonValue unwrapAny(const QJsonValue& v) {
    if (v.isObject()) {
        const QJsonObject o = v.toObject();
        // Exactly one key, and exactly "@", marks a wrapper. {"@a":1} is stored as {"@":{"@a":1}},
        // which matches here and gives {"@a":1} back; {"@":1,"b":2} has two keys and stays as it
        // is.
        if (o.size() == 1 && o.begin().key() == kWrapKey)
            return unwrapChildren(o.begin().value());
        return unwrapChildren(o);
    }
    if (v.isArray())
        return unwrapChildren(v);
    return v;
}

// A wrapper, or an object that needs one, starts with {"@ in compact text; a
// quote inside a string is always escaped, so this cannot match string content.
bool mayHoldAtKey(QByteArrayView text) {
    // A hit may be a false alarm: {"@a":1,"b":2} matches, but it has two keys, so wrapping leaves
    // it unchanged.
    return text.contains(QByteArrayView("{\"@"));
}

// Moves p only on a match. On a mismatch p stays put, which lets scanEnvelope probe for the
// optional deleted and store fields. The length test comes first so that memcmp stays inside the
// buffer.
bool startsWith(const char*& p, const char* end, const char* lit) {
    const size_t n = std::strlen(lit);
    if (size_t(end - p) < n || std::memcmp(p, lit, n) != 0)
        return false;
    p += n;
    return true;
}

// A string without escapes or control characters, as this writer emits them.
bool plainString(const char*& p, const char* end, QByteArrayView& out) {
    // On success p stands after the closing quote. On failure it may already have moved, so the
    // caller has to give up on the line.
    if (p >= end || *p != '"')
        return false;
    const char* s = ++p;
    while (p < end) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"')
            break;
        // out is a view of the raw bytes and could not hold the decoded form of an escape.
        if (c == '\\' || c < 0x20)
            return false;
        ++p;
    }
    if (p >= end)
        return false;
    out = QByteArrayView(s, p - s);
    ++p;
    return true;
}

// The lines this writer produces, read without parsing the envelope through
// the general parser; anything unusual goes the general way.
bool parseFast(QByteArrayView bytes, Line& line) {
    Envelope e;
    if (!scanEnvelope(bytes, e))
        return false;
    // scanEnvelope looks only at the value's outer braces. In {"key":"k","value":{},"x":1} it
    // takes {},"x":1 for the value; isJson refuses what follows {}, and the line goes to the
    // general parser.
    if (!e.deleted && !isJson(e.value, true))
        return false;
    line.key = QString::fromUtf8(e.key);
    line.store = QString::fromUtf8(e.store);
    line.deleted = e.deleted;
    if (!e.deleted)
        line.valueText = e.value.toByteArray();
    line.kind = Line::Record;
    return true;
}

void fromObject(const QJsonObject& o, Line& line) {
    line.hasVersion = o.contains(QLatin1String("version"));
    const auto keyIt = o.constFind(QLatin1String("key"));
    // "key" wins over "version": an object with both is a Record, with hasVersion still set.
    if (keyIt == o.constEnd()) {
        line.kind = line.hasVersion ? Line::Header : Line::Other;
        return;
    }
    line.kind = Line::Record;
    // A missing store is undefined, which toString turns into the empty name of the main store. A
    // store that is null or a number makes the line bad.
    const QJsonValue store = o.value(QLatin1String("store"));
    if (!keyIt->isString() || !(store.isUndefined() || store.isString())) {
        line.bad = true;
        return;
    }
    line.key = keyIt->toString();
    line.store = store.toString();
    // Only the literal true deletes, and a value beside it is ignored. With "deleted":false or 1
    // the line still needs an object value.
    if (o.value(QLatin1String("deleted")) == QJsonValue(true)) {
        line.deleted = true;
        return;
    }
    const QJsonValue value = o.value(QLatin1String("value"));
    if (!value.isObject()) {
        line.bad = true;
        return;
    }
    line.valueText = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

}  // namespace

// Fields must come as key, deleted, store, value. Another order, a space between them or a line
// end left on gives false, and out may then be partly filled. The views in out point into bytes
// and must not outlive it.
bool scanEnvelope(QByteArrayView bytes, Envelope& out) {
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    if (!startsWith(p, end, "{\"key\":") || !plainString(p, end, out.key))
        return false;
    out.deleted = startsWith(p, end, ",\"deleted\":true");
    out.storeGiven = startsWith(p, end, ",\"store\":");
    if (out.storeGiven && !plainString(p, end, out.store))
        return false;
    if (out.deleted)
        return end - p == 1 && *p == '}';
    // Three bytes are the least: {} for the value and } for the line. With
    // {"key":"a","value":{"n":1}} p stands at {"n":1}}, and all but the last byte is the value.
    if (!startsWith(p, end, ",\"value\":") || end - p < 3 || end[-1] != '}' || *p != '{')
        return false;
    out.value = QByteArrayView(p, end - 1 - p);
    return true;
}

QJsonObject wrapValue(const QJsonObject& value) {
    // Children come first, so nested cases each get a wrapper: {"@a":{"@b":1}} becomes
    // {"@":{"@a":{"@":{"@b":1}}}}.
    const QJsonObject inner = wrapChildren(value);
    if (value.size() == 1 && value.begin().key().startsWith(QLatin1Char('@')))
        return QJsonObject{{kWrapKey, inner}};
    return inner;
}

QJsonObject unwrapValue(const QJsonObject& value) {
    return unwrapAny(value).toObject();
}

void appendString(QByteArray& out, const QString& text) {
    appendUtf8String(out, text.toUtf8());
}

void appendUtf8String(QByteArray& out, QByteArrayView utf8) {
    static const char hex[] = "0123456789abcdef";
    out.append('"');
    for (const char ch : utf8) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and pass for a control
        // character below.
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        default:
            if (c < 0x20) {
                out.append("\\u00");
                out.append(hex[c >> 4]);
                out.append(hex[c & 0xF]);
            } else {
                out.append(ch);
            }
        }
    }
    out.append('"');
}

void appendRecordLine(QByteArray& out, const QString& store, const QString& key,
                      const QByteArray* valueText) {
    // A null pointer, not an empty view, marks a deletion, so null has to survive the conversion.
    const QByteArrayView value = valueText ? QByteArrayView(*valueText) : QByteArrayView();
    appendRecordLine(out, store.toUtf8(), key.toUtf8(), valueText ? &value : nullptr);
}

void appendRecordLine(QByteArray& out, QByteArrayView store, QByteArrayView key, const QByteArrayView* value) {
    out.append("{\"key\":");
    appendUtf8String(out, key);
    if (!value)
        out.append(",\"deleted\":true");
    if (!store.isEmpty()) {
        out.append(",\"store\":");
        appendUtf8String(out, store);
    }
    if (value) {
        out.append(",\"value\":");
        // Copied byte for byte, so it must already be JSON text without a raw LF, which would
        // split the record over two lines.
        out.append(*value);
    }
    out.append("}\n");
}

QByteArray encodeValue(const QJsonObject& value) {
    QByteArray text = QJsonDocument(value).toJson(QJsonDocument::Compact);
    if (mayHoldAtKey(text))
        text = QJsonDocument(wrapValue(value)).toJson(QJsonDocument::Compact);
    return text;
}

bool mayBeWrapped(QByteArrayView text) {
    return mayHoldAtKey(text);
}

QJsonObject decodeValue(const QByteArray& text) {
    const QJsonObject o = QJsonDocument::fromJson(text).object();
    return mayHoldAtKey(text) ? unwrapValue(o) : o;
}

namespace {

// The same nesting limit as Qt's parser, so what passes here parses there.
constexpr int kMaxDepth = 1024;

// A recursive-descent check that moves p forward and builds nothing. Once a method returns false,
// p may be anywhere and the whole check has failed. string(), number(), object() and array() rely
// on the caller having tested that p is before end and on the right first character.
struct Validator {
    const char* p;
    const char* end;

    void ws() {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
            ++p;
    }
    bool lit(const char* s, size_t n) {
        if (size_t(end - p) < n || std::memcmp(p, s, n) != 0)
            return false;
        p += n;
        return true;
    }
    static bool isHex(char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }
    bool string() {
        ++p;  // the opening quote
        while (p < end) {
            const unsigned char c = static_cast<unsigned char>(*p);
            if (c == '"') {
                ++p;
                return true;
            }
            if (c < 0x20)
                return false;
            if (c == '\\') {
                if (++p >= end)
                    return false;
                switch (*p) {
                case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
                    ++p;
                    break;
                case 'u':
                    if (end - p < 5 || !isHex(p[1]) || !isHex(p[2]) || !isHex(p[3]) || !isHex(p[4]))
                        return false;
                    p += 5;
                    break;
                default:
                    return false;
                }
                continue;
            }
            ++p;
        }
        return false;
    }
    bool digits() {
        const char* s = p;
        while (p < end && *p >= '0' && *p <= '9')
            ++p;
        return p > s;
    }
    bool number() {
        if (*p == '-')
            ++p;
        // A leading zero ends the integer part. For 01 this takes the 0 and succeeds; the 1 left
        // over is refused by the caller, which expects a comma, a closing bracket or the end.
        if (p < end && *p == '0')
            ++p;
        else if (!digits())
            return false;
        if (p < end && *p == '.') {
            ++p;
            if (!digits())
                return false;
        }
        if (p < end && (*p == 'e' || *p == 'E')) {
            ++p;
            if (p < end && (*p == '+' || *p == '-'))
                ++p;
            if (!digits())
                return false;
        }
        return true;
    }
    bool value(int depth) {
        if (p >= end)
            return false;
        switch (*p) {
        // Only containers add depth: the outermost has 1 and one at 1025 is refused, which also
        // bounds the recursion.
        case '{': return object(depth + 1);
        case '[': return array(depth + 1);
        case '"': return string();
        case 't': return lit("true", 4);
        case 'f': return lit("false", 5);
        case 'n': return lit("null", 4);
        default: return (*p == '-' || (*p >= '0' && *p <= '9')) && number();
        }
    }
    bool object(int depth) {
        if (depth > kMaxDepth)
            return false;
        ++p;
        ws();
        if (p < end && *p == '}') {
            ++p;
            return true;
        }
        while (true) {
            // After a comma another key is required, so {"a":1,} fails here at the brace.
            if (p >= end || *p != '"' || !string())
                return false;
            ws();
            if (p >= end || *p != ':')
                return false;
            ++p;
            ws();
            if (!value(depth))
                return false;
            ws();
            if (p >= end)
                return false;
            if (*p == '}') {
                ++p;
                return true;
            }
            if (*p != ',')
                return false;
            ++p;
            ws();
        }
    }
    bool array(int depth) {
        if (depth > kMaxDepth)
            return false;
        ++p;
        ws();
        if (p < end && *p == ']') {
            ++p;
            return true;
        }
        while (true) {
            ws();
            if (!value(depth))
                return false;
            ws();
            if (p >= end)
                return false;
            if (*p == ']') {
                ++p;
                return true;
            }
            if (*p != ',')
                return false;
            ++p;
        }
    }
};

}  // namespace

bool isJson(QByteArrayView text, bool objectOnly) {
    Validator v{text.data(), text.data() + text.size()};
    v.ws();
    if (objectOnly && (v.p >= v.end || *v.p != '{'))
        return false;
    if (!v.value(0))
        return false;
    v.ws();
    // Anything left over fails: {} {} passes value() but leaves p short of the end.
    return v.p == v.end;
}

void appendHeaderLine(QByteArray& out) {
    out.append("{\"version\":");
    out.append(QByteArray::number(kDatabaseVersion));
    out.append(",\"");
    // Written without escaping, so the key must not hold quotes, backslashes or controls.
    out.append(kFormatKey);
    out.append("\":");
    out.append(QByteArray::number(kFormatValue));
    out.append("}\n");
}

Line parseLine(QByteArrayView bytes) {
    Line line;
    if (parseFast(bytes, line))
        return line;
    line = Line{};
    const QByteArray text = QByteArray::fromRawData(bytes.data(), bytes.size());
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &err);
    if (err.error == QJsonParseError::NoError) {
        if (doc.isObject())
            fromObject(doc.object(), line);
        else
            line.kind = Line::NotObject;  // an array
        return line;
    }
    // Qt's parser refuses bare scalars the same way as broken text; inside a
    // list a scalar parses, so a valid scalar line is told apart that way.
    QByteArray listed;
    listed.reserve(text.size() + 2);
    listed.append('[').append(text).append(']');
    const QJsonDocument asList = QJsonDocument::fromJson(listed, &err);
    // The size test keeps other broken text out: 1,2 becomes a list of two and an empty line a
    // list of none, so both stay Invalid. A null line becomes [null] and sets isNull.
    if (err.error == QJsonParseError::NoError && asList.isArray() && asList.array().size() == 1) {
        line.kind = Line::NotObject;
        line.isNull = asList.array().at(0).isNull();
    }
    return line;
}

}  // namespace docdb::codec
