// Strict readers for the server's JSON. A missing or null key gives the default
// (or an absent optional); a value of the wrong JSON type, or a missing required
// key, throws FormatError — a format failure, not an ApiException.
// Integers are read strictly: 12 is an integer, 12.5 is not.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>
#include <stdexcept>

class FormatError : public std::runtime_error {
public:
    explicit FormatError(const QString& message);
    QString message() const { return QString::fromUtf8(what()); }
};

namespace json {

// Present and not null.
bool has(const QJsonObject& o, const char* key);

QString requireString(const QJsonObject& o, const char* key);
QString optString(const QJsonObject& o, const char* key, const QString& fallback = {});
std::optional<QString> maybeString(const QJsonObject& o, const char* key);

qint64 requireInt(const QJsonObject& o, const char* key);
qint64 optInt(const QJsonObject& o, const char* key, qint64 fallback = 0);
std::optional<qint64> maybeInt(const QJsonObject& o, const char* key);

double requireDouble(const QJsonObject& o, const char* key);
double optDouble(const QJsonObject& o, const char* key, double fallback = 0);
std::optional<double> maybeDouble(const QJsonObject& o, const char* key);

bool optBool(const QJsonObject& o, const char* key, bool fallback = false);
std::optional<bool> maybeBool(const QJsonObject& o, const char* key);

QJsonObject requireObject(const QJsonObject& o, const char* key);
std::optional<QJsonObject> maybeObject(const QJsonObject& o, const char* key);
// Missing or null: empty.
QJsonArray optArray(const QJsonObject& o, const char* key);

// A list of records under key; every element must be an object.
template <class T, class Parse>
QList<T> listOf(const QJsonObject& o, const char* key, Parse parse) {
    QList<T> out;
    const QJsonArray a = optArray(o, key);
    out.reserve(a.size());
    for (const QJsonValue& v : a) {
        if (!v.isObject())
            throw FormatError(QStringLiteral("\"%1\" ichida obyekt emas").arg(QLatin1String(key)));
        out.push_back(parse(v.toObject()));
    }
    return out;
}

// A list of strings under key (missing or null: empty).
QList<QString> stringList(const QJsonObject& o, const char* key);

}  // namespace json
