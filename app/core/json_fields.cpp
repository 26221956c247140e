/*
 * Reads typed values out of a JSON object, with the maybe functions doing the checking. They give
 * an empty optional for a missing or null key and throw for a wrong type; the require functions
 * turn the empty optional into an error, and the opt functions turn it into the fallback. A
 * fallback therefore never hides a value of the wrong type. The error text names the key, and for
 * a wrong type also what was expected.
 */
#include "core/json_fields.h"

#include <cmath>

// toStdString gives UTF-8, which message() decodes again; the two must stay in step.
FormatError::FormatError(const QString& message) : std::runtime_error(message.toStdString()) {}

namespace json {
namespace {

// Keys are read as Latin-1, so a key literal with other characters would not match.
QString key(const char* k) { return QString::fromLatin1(k); }

// Never returns, so callers can go on to use the value after the check without a branch of their
// own.
[[noreturn]] void wrongType(const char* k, const char* expected) {
    throw FormatError(QStringLiteral("Noto'g'ri format: \"%1\" %2 bo'lishi kerak").arg(key(k), QLatin1String(expected)));
}

[[noreturn]] void missing(const char* k) {
    throw FormatError(QStringLiteral("Noto'g'ri format: \"%1\" yo'q").arg(key(k)));
}

QJsonValue value(const QJsonObject& o, const char* k) { return o.value(key(k)); }

// QJsonObject::value gives undefined for a key that is not there, so a missing key and an explicit
// null count as the same.
bool absent(const QJsonValue& v) { return v.isUndefined() || v.isNull(); }

// JSON has one number type, so 12.0 passes as 12, while 12.5 and the text "12" throw.
qint64 toInt(const QJsonValue& v, const char* k) {
    if (!v.isDouble()) wrongType(k, "butun son");
    const double d = v.toDouble();
    // Beyond 2^53 a double no longer holds every integer exactly.
    if (!std::isfinite(d) || std::trunc(d) != d || std::fabs(d) > 9007199254740992.0) wrongType(k, "butun son");
    // The range check above must come first: converting a double that does not fit into qint64 is
    // undefined behaviour.
    return static_cast<qint64>(d);
}

}  // namespace

// Looks at presence alone; a value of the wrong type still gives true and throws only when it is
// read.
bool has(const QJsonObject& o, const char* k) { return !absent(value(o, k)); }

QString requireString(const QJsonObject& o, const char* k) {
    auto v = maybeString(o, k);
    if (!v) missing(k);
    return *v;
}
// An empty string counts as present and is returned as it is, not replaced by the fallback.
QString optString(const QJsonObject& o, const char* k, const QString& fallback) {
    return maybeString(o, k).value_or(fallback);
}
std::optional<QString> maybeString(const QJsonObject& o, const char* k) {
    const QJsonValue v = value(o, k);
    if (absent(v)) return std::nullopt;
    if (!v.isString()) wrongType(k, "matn");
    return v.toString();
}

qint64 requireInt(const QJsonObject& o, const char* k) {
    auto v = maybeInt(o, k);
    if (!v) missing(k);
    return *v;
}
qint64 optInt(const QJsonObject& o, const char* k, qint64 fallback) { return maybeInt(o, k).value_or(fallback); }
std::optional<qint64> maybeInt(const QJsonObject& o, const char* k) {
    const QJsonValue v = value(o, k);
    if (absent(v)) return std::nullopt;
    return toInt(v, k);
}

double requireDouble(const QJsonObject& o, const char* k) {
    auto v = maybeDouble(o, k);
    if (!v) missing(k);
    return *v;
}
double optDouble(const QJsonObject& o, const char* k, double fallback) { return maybeDouble(o, k).value_or(fallback); }
std::optional<double> maybeDouble(const QJsonObject& o, const char* k) {
    const QJsonValue v = value(o, k);
    if (absent(v)) return std::nullopt;
    // Whole numbers pass too, since JSON does not separate them from fractions.
    if (!v.isDouble()) wrongType(k, "son");
    return v.toDouble();
}

bool optBool(const QJsonObject& o, const char* k, bool fallback) { return maybeBool(o, k).value_or(fallback); }
std::optional<bool> maybeBool(const QJsonObject& o, const char* k) {
    const QJsonValue v = value(o, k);
    if (absent(v)) return std::nullopt;
    // Only true and false pass; 0, 1 and "true" throw.
    if (!v.isBool()) wrongType(k, "mantiqiy qiymat");
    return v.toBool();
}

QJsonObject requireObject(const QJsonObject& o, const char* k) {
    auto v = maybeObject(o, k);
    if (!v) missing(k);
    return *v;
}
std::optional<QJsonObject> maybeObject(const QJsonObject& o, const char* k) {
    const QJsonValue v = value(o, k);
    if (absent(v)) return std::nullopt;
    if (!v.isObject()) wrongType(k, "obyekt");
    return v.toObject();
}

QJsonArray optArray(const QJsonObject& o, const char* k) {
    const QJsonValue v = value(o, k);
    if (absent(v)) return {};
    if (!v.isArray()) wrongType(k, "ro'yxat");
    return v.toArray();
}

QList<QString> stringList(const QJsonObject& o, const char* k) {
    QList<QString> out;
    for (const QJsonValue& v : optArray(o, k)) {
        // A null element is no string either: ["a", null] throws, although null in place of the
        // whole list gives an empty one.
        if (!v.isString()) wrongType(k, "matnlar ro'yxati");
        out.push_back(v.toString());
    }
    return out;
}

}  // namespace json
