// What a route set sees: the parsed request, the reply it gives back, and the
// router it adds itself to. Paths are relative to /test/api.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

struct Request {
    QString method;                                 // "GET", "POST", ...
    QString path;                                   // as received, percent-encoded, e.g. "/auth/me"
    QList<QString> segments;                        // decoded path segments
    QHash<QString, QString> params;                 // decoded values of {name} segments of the pattern
    QList<std::pair<QString, QString>> query;       // decoded ('+' is a blank, %2B a plus)
    QString rawQuery;                               // as received
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers;

    QByteArray header(const QByteArray& name) const;  // case-insensitive, "" when absent
    std::optional<QString> queryValue(const QString& key) const;
    // The bearer token of the authorization header, "" when none.
    QString bearer() const;
    // The body as a JSON object; absent when the body is not one (an empty body is {}).
    std::optional<QJsonObject> jsonObject() const;
};

struct Reply {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";

    static Reply json(int status, const QJsonValue& value);
    static Reply ok(const QJsonValue& value) { return json(200, value); }
    // The error envelope: {"statusCode", "message", "requestId"}.
    static Reply error(int status, const QString& message);
    static Reply text(int status, const QByteArray& body, const QByteArray& contentType = "text/plain; charset=utf-8");
};

using Handler = std::function<Reply(const Request&)>;

class Router {
public:
    // pattern: "/exams/{attemptId}/answer"; a {name} segment matches any one segment.
    void add(const QString& method, const QString& pattern, Handler handler);
    // Finds the route for method and decoded segments, filling params. nullptr when none.
    const Handler* match(const QString& method, const QList<QString>& segments, QHash<QString, QString>* params) const;
    // True when some route has this path under another method (for 405).
    bool pathKnown(const QList<QString>& segments) const;

private:
    struct Route {
        QString method;
        QList<QString> pattern;
        Handler handler;
    };
    static bool matches(const Route& r, const QList<QString>& segments, QHash<QString, QString>* params);
    QList<Route> routes_;
};
