/*
 * Reads values out of a parsed request, builds replies and finds the handler for a method and
 * path. A route set adds its patterns first; for each request match() then picks a route and fills
 * the captured parameters the handler reads, and pathKnown() tells a wrong method from an unknown
 * path. Patterns and request paths are compared segment by segment, the latter already decoded.
 */
#include "route_set.h"

#include <QJsonDocument>
#include <QUuid>

QByteArray Request::header(const QByteArray& name) const {
    for (const auto& [k, v] : headers)
        if (k.compare(name, Qt::CaseInsensitive) == 0) return v;
    return {};
}

// A key given without a value yields "", an absent one nullopt; with a repeated key the first
// wins.
std::optional<QString> Request::queryValue(const QString& key) const {
    for (const auto& [k, v] : query)
        if (k == key) return v;
    return std::nullopt;
}

QString Request::bearer() const {
    const QByteArray h = header("authorization");
    // The scheme is matched with this exact spelling and one blank, 7 characters in all.
    if (!h.startsWith("Bearer ")) return {};
    return QString::fromUtf8(h.mid(7));
}

std::optional<QJsonObject> Request::jsonObject() const {
    if (body.trimmed().isEmpty()) return QJsonObject{};
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    return doc.object();
}

// QJsonDocument holds only an array or an object, so a plain value is wrapped in an array and the
// brackets are cut off: 5 becomes [5], then 5. An undefined value leaves the body empty.
Reply Reply::json(int status, const QJsonValue& value) {
    Reply r;
    r.status = status;
    if (value.isArray())
        r.body = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    else if (value.isObject())
        r.body = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    else if (!value.isUndefined())
        r.body = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    return r;
}

Reply Reply::error(int status, const QString& message) {
    return json(status, QJsonObject{{"statusCode", status},
                                    {"message", message},
                                    {"requestId", QUuid::createUuid().toString(QUuid::WithoutBraces)}});
}

Reply Reply::text(int status, const QByteArray& body, const QByteArray& contentType) {
    Reply r;
    r.status = status;
    r.body = body;
    r.contentType = contentType;
    return r;
}

void Router::add(const QString& method, const QString& pattern, Handler handler) {
    routes_.push_back({method, pattern.split(u'/', Qt::SkipEmptyParts), std::move(handler)});
}

bool Router::matches(const Route& r, const QList<QString>& segments, QHash<QString, QString>* params) {
    // Sizes must be equal, so a capture cannot stand for several segments or for none.
    if (r.pattern.size() != segments.size()) return false;
    QHash<QString, QString> found;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const QString& p = r.pattern[i];
        if (p.startsWith(u'{') && p.endsWith(u'}'))
            found.insert(p.mid(1, p.size() - 2), segments[i]);
        else if (p != segments[i])
            return false;
    }
    // params is written only on a full match, so a failed try leaves the caller's map untouched.
    if (params) *params = found;
    return true;
}

const Handler* Router::match(const QString& method, const QList<QString>& segments,
                             QHash<QString, QString>* params) const {
    // A literal segment wins over a {name} one: try routes with fewer captures first.
    const Route* best = nullptr;
    int bestCaptures = 0;
    for (const Route& r : routes_) {
        // No captures are collected while comparing; they are filled once, for the winner.
        if (r.method != method || !matches(r, segments, nullptr)) continue;
        int captures = 0;
        for (const QString& p : r.pattern) captures += p.startsWith(u'{') ? 1 : 0;
        // For "/steps/new", the pattern "/steps/new" (0 captures) beats "/steps/{id}" (1). On a
        // tie the route added first stays.
        if (!best || captures < bestCaptures) {
            best = &r;
            bestCaptures = captures;
        }
    }
    if (!best) return nullptr;
    matches(*best, segments, params);
    return &best->handler;
}

bool Router::pathKnown(const QList<QString>& segments) const {
    for (const Route& r : routes_)
        if (matches(r, segments, nullptr)) return true;
    return false;
}
