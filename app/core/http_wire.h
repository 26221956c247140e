// One HTTP/1.1 exchange on a connection of its own, read strictly. Every
// network path of the program goes through it, because the platform's client
// sends a dropped write again by itself, takes an informational answer for
// the final one, reads a broken chunk size as the end of the body and has no
// overall deadline.
//
// - The request goes out once on a fresh connection ("Connection: close"):
//   nothing is ever sent again behind the caller's back.
// - Connect and receive inactivity time-outs, plus a deadline over the whole
//   exchange that no trickle of bytes can push back.
// - 1xx answers are skipped; the body is framed by Content-Length or strict
//   chunking, gzip/deflate are decoded, and any framing or decoding fault is a
//   failure, never a body.
// - The decoded body may be capped; it is kept or handed to a sink in pieces.
#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <optional>
#include <utility>

class QAbstractSocket;

namespace wire {

enum class Failure {
    none,
    connectionError,    // refused, unreachable, or closed before any answer byte
    connectionTimeout,
    receiveTimeout,     // inactivity, or the deadline ran out
    badCertificate,
    tooLarge,           // the body passed the cap
    truncated,          // the connection ended inside the answer
    malformed,          // bad status line, headers, chunking or compression
    refused,            // the head callback stopped it
    sinkFailed,         // the data callback stopped it
    badUrl,
    cancelled,          // the owner went away
};

struct Limits {
    int connectMs = 15'000;
    int receiveMs = 20'000;
    int deadlineMs = 60'000;   // 0: none
    qint64 maxBodyBytes = -1;  // decoded bytes; -1: no cap
};

using Headers = QList<std::pair<QByteArray, QByteArray>>;

struct Head {
    int status = 0;
    Headers headers;  // names in lower case, values trimmed
    // The value of a header (name in lower case); empty when absent.
    QByteArray header(const QByteArray& name) const;
};

struct Request {
    QByteArray method = "GET";
    QUrl url;
    Headers headers;
    QByteArray body;
    std::optional<QSslConfiguration> ssl;
    Limits limits;
    // Told the final head before the first body byte; false stops the exchange.
    std::function<bool(const Head&)> onHead;
    // Takes the decoded body in pieces instead of keeping it; false stops it.
    std::function<bool(const char*, qint64)> onData;
};

struct Outcome {
    Failure failure = Failure::none;
    QString detail;       // what went wrong, for the log
    // The request was written on an open connection: the server may have
    // acted on it even when no answer came.
    bool sent = false;
    bool headSeen = false;
    Head head;
    QByteArray body;      // empty when a data callback took it
    qint64 bodyBytes = 0; // decoded bytes received
    bool ok() const { return failure == Failure::none; }
};

// Runs one exchange. When owner is destroyed first, the exchange ends as cancelled.
QCoro::Task<Outcome> exchange(Request request, QObject* owner);

class Exchange;

}  // namespace wire
