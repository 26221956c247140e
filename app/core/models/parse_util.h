// Small helpers shared by the model parsers: keys that are only type-checked,
// nested "a" -> "b" lookups and the text form of a loose JSON value.
#pragma once

#include "core/json_fields.h"

namespace json {

// The object under key, or an empty one when the key is missing or null;
// any other type is a format failure.
inline QJsonObject objectOrEmpty(const QJsonObject& o, const char* key) {
    return maybeObject(o, key).value_or(QJsonObject{});
}

// A nested record: absent when the key is missing or null, parsed when it
// holds an object, a format failure otherwise.
template <class T>
std::optional<T> maybeRecord(const QJsonObject& o, const char* key) {
    if (auto inner = maybeObject(o, key)) return T::fromJson(*inner);
    return std::nullopt;
}

// Keys whose value we drop but whose type still has to be right.
inline void checkString(const QJsonObject& o, const char* key) { (void)maybeString(o, key); }
inline void checkInt(const QJsonObject& o, const char* key) { (void)maybeInt(o, key); }
inline void checkNumber(const QJsonObject& o, const char* key) { (void)maybeDouble(o, key); }
inline void checkBool(const QJsonObject& o, const char* key) { (void)maybeBool(o, key); }
inline void checkObject(const QJsonObject& o, const char* key) { (void)maybeObject(o, key); }
inline void checkArray(const QJsonObject& o, const char* key) { (void)optArray(o, key); }

// Every element of the list under key must be an object passing check.
template <class Check>
void checkList(const QJsonObject& o, const char* key, Check check) {
    for (const QJsonValue& v : optArray(o, key)) {
        if (!v.isObject())
            throw FormatError(QStringLiteral("\"%1\" ichida obyekt emas").arg(QLatin1String(key)));
        check(v.toObject());
    }
}

// The text form of any JSON value: a text as it stands, 12 as "12", 0.5 as
// "0.5", true as "true", null as "null", objects and lists as compact JSON.
QString textForm(const QJsonValue& v);

}  // namespace json
