/*
 * Turns each value into finished compact JSON text as soon as it is handed over, so a body or list
 * later only joins ready pieces. A JsonText is filled by an append function, by a literal or
 * number, or by the text of a body or list; appendValue, appendObject and appendArray call each
 * other to walk nested Qt values. JsonBody holds its keys unescaped and in insertion order, and
 * escapes them in toJson. Since values are stored as text, changing a nested body after inserting
 * it leaves the outer one as it was.
 */
#include "core/json_body.h"

#include <QLocale>
#include <cmath>

namespace {

// v must be 0 to 15, which the callers ensure by masking or shifting: 9 gives '9', 10 gives 'a'.
char hexDigit(unsigned v) { return char(v < 10 ? '0' + v : 'a' + v - 10); }

void appendEscape(QByteArray& out, char16_t u) {
    out += "\\u";
    out += hexDigit((u >> 12) & 0xf);
    out += hexDigit((u >> 8) & 0xf);
    out += hexDigit((u >> 4) & 0xf);
    out += hexDigit(u & 0xf);
}

// Expects a code point of 0x80 or more; ASCII would come out as two bytes here, so appendString
// writes it directly. The first byte tells the length and holds the top bits, and each later byte
// holds six more: 0x20ac gives e2 82 ac.
void appendUtf8(QByteArray& out, char32_t c) {
    if (c < 0x800) {
        out += char(0xc0 | (c >> 6));
    } else if (c < 0x10000) {
        out += char(0xe0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3f));
    } else {
        out += char(0xf0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3f));
        out += char(0x80 | ((c >> 6) & 0x3f));
    }
    // The lowest six bits end the two-, three- and four-byte forms alike, so the branches above
    // leave them out.
    out += char(0x80 | (c & 0x3f));
}

// As Qt writes a string: the two-letter escapes, \u00XX for the other control
// characters, UTF-8 for the rest, and \uXXXX for a surrogate without its pair.
void appendString(QByteArray& out, QStringView s) {
    // Counts one byte per unit plus the quotes; escapes and non-ASCII text take more, and the
    // array then grows as needed.
    out.reserve(out.size() + s.size() + 2);
    out += '"';
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = s[i].unicode();
        if (u < 0x80) {
            switch (u) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (u < 0x20) {
                    out += "\\u00";
                    out += hexDigit(u >> 4);
                    out += hexDigit(u & 0xf);
                } else {
                    out += char(u);
                }
            }
        } else if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(s[i + 1].unicode())) {
            appendUtf8(out, QChar::surrogateToUcs4(u, s[i + 1].unicode()));
            // Skips the low half just written as part of the pair; otherwise the next round would
            // write it again as a lone surrogate.
            ++i;
        } else if (QChar::isSurrogate(u)) {
            // A lone surrogate has no valid UTF-8 form, so it stays readable only as an escape.
            appendEscape(out, u);
        } else {
            appendUtf8(out, u);
        }
    }
    out += '"';
}

// Whole numbers that a double holds exactly (up to 2^53) in plain digits,
// others in the shortest form that reads back the same; what is no number
// (NaN, infinities) as null.
QByteArray numberText(double d) {
    if (!std::isfinite(d)) return QByteArrayLiteral("null");
    const double a = std::fabs(d);
    // 1500000 is whole and is written with 'f', without an exponent; 0.5 and 1e300 take 'g', which
    // may use one.
    const bool whole = a <= 9007199254740992.0 && std::floor(a) == a;
    return QByteArray::number(d, whole ? 'f' : 'g', QLocale::FloatingPointShortest);
}

// Declared ahead because objects and arrays call it for their members while it calls them for
// nested values.
void appendValue(QByteArray& out, const QJsonValue& v);

void appendObject(QByteArray& out, const QJsonObject& o) {
    out += '{';
    bool first = true;
    for (auto it = o.constBegin(); it != o.constEnd(); ++it) {
        // The comma goes before each member but the first, so an empty object gives {} and none
        // trails.
        if (!first) out += ',';
        first = false;
        appendString(out, it.key());
        out += ':';
        appendValue(out, it.value());
    }
    out += '}';
}

void appendArray(QByteArray& out, const QJsonArray& a) {
    out += '[';
    bool first = true;
    for (const QJsonValue& v : a) {
        if (!first) out += ',';
        first = false;
        appendValue(out, v);
    }
    out += ']';
}

void appendValue(QByteArray& out, const QJsonValue& v) {
    switch (v.type()) {
    case QJsonValue::Bool: out += v.toBool() ? "true" : "false"; break;
    case QJsonValue::Double:
        // Qt keeps whole numbers that came in as integers exactly.
        if (v.toVariant().typeId() == QMetaType::LongLong)
            out += QByteArray::number(v.toInteger());
        else
            out += numberText(v.toDouble());
        break;
    case QJsonValue::String: appendString(out, v.toString()); break;
    case QJsonValue::Array: appendArray(out, v.toArray()); break;
    case QJsonValue::Object: appendObject(out, v.toObject()); break;
    // Null and undefined both end here. Writing nothing for an undefined value would leave a key
    // without a value and break the surrounding text.
    default: out += "null"; break;
    }
}

}  // namespace

JsonText::JsonText(double d) : text_(numberText(d)) {}

JsonText::JsonText(const QString& s) { appendString(text_, s); }

JsonText::JsonText(const QStringList& items) {
    text_ += '[';
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0) text_ += ',';
        appendString(text_, items.at(i));
    }
    text_ += ']';
}

JsonText::JsonText(const JsonBody& body) : text_(body.toJson()) {}

JsonText::JsonText(const JsonList& list) : text_(list.toJson()) {}

JsonText::JsonText(const QJsonValue& v) { appendValue(text_, v); }

JsonText::JsonText(const QJsonObject& o) { appendObject(text_, o); }

JsonText::JsonText(const QJsonArray& a) { appendArray(text_, a); }

// Goes through insert, so a repeated key keeps its first place and takes the last value: a=1, b=2,
// a=3 gives {"a":3,"b":2}.
JsonBody::JsonBody(std::initializer_list<std::pair<QString, JsonText>> fields) {
    for (const auto& [key, value] : fields) insert(key, value);
}

// Searches the fields one by one and compares the unescaped keys exactly, so a key occurs at most
// once in the output.
JsonBody& JsonBody::insert(const QString& key, const JsonText& value) {
    for (auto& field : fields_)
        if (field.first == key) {
            field.second = value.text();
            return *this;
        }
    fields_.push_back({key, value.text()});
    return *this;
}

bool JsonBody::contains(const QString& key) const {
    for (const auto& field : fields_)
        if (field.first == key) return true;
    return false;
}

QByteArray JsonBody::toJson() const {
    QByteArray out;
    out += '{';
    for (qsizetype i = 0; i < fields_.size(); ++i) {
        if (i > 0) out += ',';
        appendString(out, fields_[i].first);
        out += ':';
        // Already JSON, so it is added as it is; passing it through appendString would quote it a
        // second time.
        out += fields_[i].second;
    }
    out += '}';
    return out;
}

JsonList::JsonList(std::initializer_list<JsonText> items) {
    for (const JsonText& v : items) append(v);
}

// Keeps duplicates, unlike JsonBody::insert, and returns the list itself so that calls can be
// chained.
JsonList& JsonList::append(const JsonText& value) {
    items_.push_back(value.text());
    return *this;
}

QByteArray JsonList::toJson() const {
    QByteArray out;
    out += '[';
    for (qsizetype i = 0; i < items_.size(); ++i) {
        if (i > 0) out += ',';
        out += items_[i];
    }
    out += ']';
    return out;
}
