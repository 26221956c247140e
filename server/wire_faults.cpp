/*
 * Answers chosen requests with broken or oversized bytes written straight to the socket. control()
 * checks and stores the faults; serve() takes the first stored one that fits the request, or
 * returns false so the caller can answer normally. Some kinds bend the normal answer obtained from
 * routed(), while the others make up their own. Large generated bodies go through stream(), which
 * keeps only a bounded amount waiting in the socket. The zip is built when the fault is set, since
 * its hash belongs in the control answer.
 */
#include "wire_faults.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

#include <archive.h>
#include <archive_entry.h>

namespace {

// Keep in step with the branches of serve(): a kind listed here without a branch would claim the
// request and write nothing.
const QStringList kKinds{"trickle", "cutShort", "badChunked", "corruptGzip", "early103",
                         "huge",    "bigMessage", "bytes",    "zip"};
// The most that stream() makes at once, 256 KiB.
constexpr qint64 kPiece = 256 * 1024;

QByteArray statusLine(int status) {
    QByteArray reason = "Status";
    if (status == 200) reason = "OK";
    else if (status == 401) reason = "Unauthorized";
    else if (status == 103) reason = "Early Hints";
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
}

// extra holds whole header lines, each with its own line end; the last one added here is the blank
// line that closes the head.
QByteArray head(int status, const QByteArray& contentType, const QByteArray& extra) {
    QByteArray out = statusLine(status);
    if (!contentType.isEmpty()) out += "Content-Type: " + contentType + "\r\n";
    return out + extra + "\r\n";
}

// The length is passed apart from the reply so that it can differ from the body, as cutShort
// needs.
QByteArray lengthHead(const Reply& r, qint64 length) {
    return head(r.status, r.contentType, "Content-Length: " + QByteArray::number(length) + "\r\n");
}

la_ssize_t appendTo(archive*, void* client, const void* buffer, size_t length) {
    static_cast<QByteArray*>(client)->append(static_cast<const char*>(buffer), qsizetype(length));
    return la_ssize_t(length);
}

// A zip of `entries` empty files, or of one file of `bomb` zero bytes.
QByteArray buildZip(int entries, qint64 bomb) {
    QByteArray out;
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    // No zero padding after the end of the zip, so the reported size is that of the zip alone.
    archive_write_set_bytes_in_last_block(a, 1);
    archive_write_open(a, &out, nullptr, appendTo, nullptr);
    // One block of 1 MiB serves for the whole bomb, so the unpacked size is never held in memory.
    // It is empty without a bomb, when add() is called only with size 0 and its loop does not run.
    const QByteArray zeros(bomb > 0 ? 1 << 20 : 0, '\0');
    auto add = [a, &zeros](const QByteArray& name, qint64 size) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, name.constData());
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        archive_entry_set_size(e, size);
        archive_write_header(a, e);
        // A bomb of 2.5 MiB is written as 1, 1 and 0.5 MiB.
        for (qint64 left = size; left > 0; left -= zeros.size())
            archive_write_data(a, zeros.constData(), size_t(std::min<qint64>(left, zeros.size())));
        archive_entry_free(e);
    };
    // When both are given, the zip holds the bomb first and then the empty files data/f0, data/f1
    // and so on.
    if (bomb > 0) add("zarvek", bomb);
    for (int i = 0; i < entries; ++i) add("data/f" + QByteArray::number(i), 0);
    archive_write_close(a);
    archive_write_free(a);
    return out;
}

// Writes `total` bytes made by piece(offset, n) as the socket drains; chunked
// frames them without a length.
void stream(QTcpSocket* socket, QByteArray headBytes, qint64 total, bool chunked,
            std::function<QByteArray(qint64, qint64)> piece) {
    QPointer<QTcpSocket> sock(socket);
    // Shared because the connection below keeps its own copy of pump, and both copies must go on
    // from the same offset.
    auto sent = std::make_shared<qint64>(0);
    auto pump = [sock, total, chunked, piece, sent]() {
        if (!sock || sock->state() != QAbstractSocket::ConnectedState) return;
        // Stops once 1 MiB or more is waiting; the next bytesWritten signal calls pump again. This
        // keeps memory use flat for a slow reader.
        while (*sent < total && sock->bytesToWrite() < 4 * kPiece) {
            // The last piece is whatever remains: 600 KiB goes out as 256, 256 and 88 KiB.
            const qint64 n = std::min(kPiece, total - *sent);
            QByteArray p = piece(*sent, n);
            // Chunk sizes are hexadecimal, so a full piece of 262144 bytes is announced as 40000.
            if (chunked) p = QByteArray::number(n, 16) + "\r\n" + p + "\r\n";
            sock->write(p);
            *sent += n;
            // The chunk of size zero ends the body, since no length told the client where to stop.
            if (*sent == total && chunked) sock->write("0\r\n\r\n");
        }
    };
    // With the socket as context, the connection and the copy of pump it holds go when the socket
    // does.
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, pump);
    socket->write(headBytes);
    pump();
}

}  // namespace

Reply WireFaults::control(const Request& req) {
    if (req.method == "DELETE") {
        faults_.clear();
        return Reply::ok(QJsonObject{{"ok", true}});
    }
    const auto o = req.jsonObject();
    // The path is the one required field besides a known kind; an absent method is stored as empty
    // text.
    if (req.method != "POST" || !o || !o->value("path").isString()) return Reply::error(400, "wire fault needs a path");
    Fault f;
    f.method = o->value("method").toString();
    f.path = o->value("path").toString();
    f.kind = o->value("kind").toString();
    f.options = *o;
    // Negative means no limit, zero means the fault never fires.
    f.times = o->value("times").toInt(-1);
    if (!kKinds.contains(f.kind)) return Reply::error(400, "unknown wire fault kind");
    QJsonObject answer{{"ok", true}};
    if (f.kind == "zip") {
        // Built once and kept, so the hash and size in this answer describe exactly the bytes that
        // serve() sends later.
        f.body = buildZip(o->value("entries").toInt(0), o->value("bomb").toInteger(0));
        answer.insert("sha256", QString::fromLatin1(QCryptographicHash::hash(f.body, QCryptographicHash::Sha256).toHex()));
        answer.insert("size", qint64(f.body.size()));
    }
    // Added at the end: when two faults fit the same request, the one set earlier is used until
    // its count runs out.
    faults_.push_back(f);
    return Reply::ok(answer);
}

bool WireFaults::serve(const Request& req, QTcpSocket* socket, const std::function<Reply(const Request&)>& routed) {
    Fault* found = nullptr;
    for (Fault& f : faults_) {
        // The path must be equal as a whole, with no patterns. Used-up faults stay in the list and
        // are passed over.
        if (f.times == 0 || f.path != req.path || (!f.method.isEmpty() && f.method != req.method)) continue;
        found = &f;
        break;
    }
    if (!found) return false;
    // With times 2 the count goes 2, 1, 0, and the third request falls to a later fault or to the
    // normal answer.
    if (found->times > 0) --found->times;
    // A copy, because a pointer into faults_ would not survive a change of the list while the
    // answer is being made.
    const Fault f = *found;
    const QJsonObject& o = f.options;
    QPointer<QTcpSocket> sock(socket);

    if (f.kind == "trickle") {
        const Reply r = routed(req);
        // The announced length is the true one, so the answer is slow but complete.
        socket->write(lengthHead(r, r.body.size()));
        auto at = std::make_shared<qsizetype>(0);
        // Owned by the socket, so a closed and deleted connection takes its timer along.
        auto* timer = new QTimer(socket);
        QObject::connect(timer, &QTimer::timeout, socket, [sock, timer, at, body = r.body] {
            if (!sock || *at >= body.size()) {
                timer->stop();
                return;
            }
            // The first byte leaves after one full interval, so a body of 120 bytes takes 120
            // seconds at the default pace.
            sock->write(body.mid((*at)++, 1));
        });
        timer->start(o.value("intervalMs").toInt(1000));
    } else if (f.kind == "cutShort") {
        const Reply r = routed(req);
        // With the default, a body of 50 bytes is announced as 1050, and the client is still
        // waiting for 1000 when the connection closes.
        socket->write(lengthHead(r, r.body.size() + o.value("missing").toInt(1000)) + r.body);
        socket->disconnectFromHost();  // after what was written has gone out
    } else if (f.kind == "badChunked") {
        // "size": the chunk-size line to send instead of a good "2" then "ZZ".
        const QByteArray size = o.value("size").toString().toLatin1();
        // By default one good chunk comes first, so the client has begun reading the body when it
        // meets ZZ. A given size replaces the first size line: "20" promises 32 bytes where only
        // nine follow.
        const QByteArray body = size.isEmpty() ? QByteArray("2\r\n{}\r\nZZ\r\n\r\n") : size + "\r\n{}\r\n0\r\n\r\n";
        socket->write(head(200, "application/json", "Transfer-Encoding: chunked\r\n") + body);
        // The short wait lets the client meet the bad framing before it sees the connection close.
        QTimer::singleShot(200, socket, [sock] {
            if (sock) sock->disconnectFromHost();
        });
    } else if (f.kind == "corruptGzip") {
        // The explicit length is needed because the literal holds zero bytes; without it the array
        // would end before the first of them, after three bytes.
        const QByteArray junk = QByteArray("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10) + "this is not deflate data";
        socket->write(head(200, "application/json",
                           "Content-Encoding: gzip\r\nContent-Length: " + QByteArray::number(junk.size()) + "\r\n") +
                      junk);
    } else if (f.kind == "early103") {
        const Reply r = routed(req);
        // The 103 head has no body and ends with its own blank line, after which the final answer
        // follows on the same connection.
        socket->write(statusLine(103) + "Link: </x.css>; rel=preload\r\n\r\n" + lengthHead(r, r.body.size()) + r.body);
    } else if (f.kind == "huge") {
        // The JSON around the padding takes ten bytes, eight in front and two behind, so the
        // minimum of 16 leaves room for it.
        const qint64 total = std::max<qint64>(o.value("bytes").toInteger(40LL << 20), 16);
        const bool chunked = o.value("chunked").toBool(false);
        const QByteArray extra = chunked ? QByteArray("Transfer-Encoding: chunked\r\n")
                                         : "Content-Length: " + QByteArray::number(total) + "\r\n";
        // {"pad":"xxx...x"} of exactly total bytes.
        stream(socket, head(200, "application/json", extra), total, chunked, [total](qint64 at, qint64 n) {
            QByteArray p(n, 'x');
            for (qint64 i = 0; i < n; ++i) {
                // Counted from the start of the body, so the frame lands right wherever the pieces
                // are cut. With total 16, positions 0 to 7 hold the opening, 8 to 13 the padding,
                // 14 the quote and 15 the brace.
                const qint64 pos = at + i;
                if (pos < 8) p[i] = "{\"pad\":\""[pos];
                else if (pos == total - 2) p[i] = '"';
                else if (pos == total - 1) p[i] = '}';
            }
            return p;
        });
    } else if (f.kind == "bigMessage") {
        QJsonValue message;
        // items wins over chars when both are given; a value that is no number counts as 0 and
        // gives an empty list.
        if (o.contains("items")) {
            QJsonArray items;
            for (int i = 0; i < o.value("items").toInt(); ++i) items.append(QStringLiteral("Xato %1").arg(i));
            message = items;
        } else {
            // Each x is one byte in the body, so the default makes 10,000,014 bytes with the 14 of
            // JSON around it.
            message = QString(o.value("chars").toInt(10'000'000), QLatin1Char('x'));
        }
        const QByteArray body = QJsonDocument(QJsonObject{{"message", message}}).toJson(QJsonDocument::Compact);
        const Reply r{o.value("status").toInt(401), body, "application/json"};
        socket->write(lengthHead(r, body.size()) + body);
    } else if (f.kind == "bytes") {
        const qint64 total = o.value("bytes").toInteger(1 << 20);
        const bool announce = o.value("announce").toBool(true);
        const QByteArray extra = announce ? "Content-Length: " + QByteArray::number(total) + "\r\n"
                                          : QByteArray("Transfer-Encoding: chunked\r\n");
        // The body is zeros although the type says zip, so a client that accepts the size still
        // finds no archive in it.
        stream(socket, head(200, "application/zip", extra), total, !announce,
               [](qint64, qint64 n) { return QByteArray(n, '\0'); });
    } else if (f.kind == "zip") {
        const Reply r{200, f.body, "application/zip"};
        socket->write(lengthHead(r, f.body.size()) + f.body);
    }
    // True means the socket is taken, even while a timer or stream() is still sending; the caller
    // must not write an answer of its own.
    return true;
}
