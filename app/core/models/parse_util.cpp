/*
 * Gives one text for a JSON value of whatever type, so that callers can treat 12 and "12" alike.
 */
#include "core/models/parse_util.h"

#include <QJsonDocument>
#include <QLocale>
#include <cmath>

namespace json {

QString textForm(const QJsonValue& v) {
    switch (v.type()) {
    case QJsonValue::String: return v.toString();
    case QJsonValue::Bool: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double d = v.toDouble();
        // The bound stays below the qint64 limit of about 9.22e18, which keeps the cast defined.
        // So 12.0 becomes "12", while 0.5 and 1e19 go on to the line below.
        if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.2e18)
            return QString::number(static_cast<qint64>(d));
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined: break;
    }
    return QStringLiteral("null");
}

}  // namespace json
