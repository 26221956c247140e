/*
 * Carries out one HTTP/1.x request on a socket of its own and parses the answer as it arrives,
 * without blocking. exchange() creates an Exchange under the owner, starts it through the event
 * loop and suspends until an outcome exists. Received bytes gather in in_; parse() runs step()
 * over them through the phases, and body bytes pass deliver(), which decompresses, and put(),
 * which applies the size limit and hands them on. Each ending, be it success, time-out or the
 * owner's destruction, goes through finish(), where the first call wins and the waiting coroutine
 * is resumed.
 */
#include "core/http_wire.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QSslSocket>
#include <QTcpSocket>

#include <algorithm>
#include <coroutine>
#include <limits>
#include <memory>
#include <zlib.h>

Q_LOGGING_CATEGORY(lcWire, "zarvek.wire", QtDebugMsg)

namespace wire {

// The comparison is exact and headLine() stores names in lower case, so ask with a lower-case
// name. Of repeated headers the first is answered; an absent one gives an empty array.
QByteArray Head::header(const QByteArray& name) const {
    for (const auto& [k, v] : headers)
        if (k == name) return v;
    return {};
}

namespace {

// The head limit covers the status line and all header lines of one head together, and starts
// again after an informational answer.
constexpr qsizetype kMaxHeadBytes = 64 * 1024;
constexpr qsizetype kMaxChunkLine = 1024;
constexpr int kMaxInterim = 16;
constexpr qint64 kReadPiece = 64 * 1024;

// Accepts printable ASCII without the separators HTTP reserves. A space is refused as well, so
// "Host :" is not a valid name.
bool isToken(const QByteArray& s) {
    if (s.isEmpty()) return false;
    for (char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 32 || u >= 127) return false;
        if (QByteArrayView("()<>@,;:\\\"/[]?={}").contains(c)) return false;
    }
    return true;
}

// Digits only, no sign; a number that does not fit is refused, never wrapped.
std::optional<qint64> decimal(const QByteArray& s) {
    if (s.isEmpty()) return std::nullopt;
    qint64 v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        const int d = c - '0';
        // The digit is part of the check, which makes the bound exact: 9223372036854775807 is
        // accepted and 9223372036854775808 refused.
        if (v > (std::numeric_limits<qint64>::max() - d) / 10) return std::nullopt;
        v = v * 10 + d;
    }
    return v;
}

// A chunk size: hex digits only, at most 12 of them (256 TB), far above any
// answer this client takes.
std::optional<qint64> hexSize(const QByteArray& s) {
    // Twelve hex digits are 48 bits, so the loop below needs no overflow check. "1a" gives 26.
    if (s.isEmpty() || s.size() > 12) return std::nullopt;
    qint64 v = 0;
    for (char c : s) {
        int d = -1;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        if (d < 0) return std::nullopt;
        v = v * 16 + d;
    }
    return v;
}

// Appends with room to spare: a plain append of this Qt reallocates to the
// exact size each time, which makes a long body quadratic.
void appendGrowing(QByteArray& to, const char* p, qsizetype n) {
    const qsizetype need = to.size() + n;
    // Doubling keeps the number of reallocations small: a full buffer of 65536 bytes that needs
    // 1024 more is given room for 131072.
    if (to.capacity() < need) to.reserve(std::max(need, 2 * to.capacity()));
    to.append(p, n);
}

}  // namespace

// The state of one exchange. Owned by its owner (a QObject child), deleted by
// the coroutine once it has taken the outcome.
class Exchange : public QObject {
public:
    Exchange(Request r, QObject* owner) : QObject(owner), req_(std::move(r)) {}
    // The waiting coroutine must be resumed here, or it would stay suspended forever. Either the
    // exchange is unfinished and ends as cancelled, or it is finished and its queued resume has
    // not run yet, in which case the outcome stands. dying_ is set first so that finish() resumes
    // directly and exchange() does not delete the object again.
    ~Exchange() override {
        dying_ = true;
        if (!done_) finish(Failure::cancelled, QStringLiteral("cancelled"));
        else if (auto h = std::exchange(pending_, nullptr)) h.resume();
        // z_ is non-null only after a successful inflateInit2, so the two calls stay paired.
        if (z_) inflateEnd(z_.get());
    }

    // Queued, so begin() runs outside the caller's stack. With this as the context object, Qt
    // drops the call if the exchange is destroyed first.
    void start() { QMetaObject::invokeMethod(this, [this] { begin(); }, Qt::QueuedConnection); }
    bool done() const { return done_; }
    bool dying() const { return dying_; }
    const Outcome& outcome() const { return out_; }
    void setContinuation(std::coroutine_handle<> h) { waiter_ = h; }

private:
    // After the headers the path splits: body for a known length or until close, or chunkSize,
    // chunkData and chunkEnd in a circle until a zero size leads to trailers. An informational
    // answer leads from headers back to status.
    enum class Phase { connecting, status, headers, body, chunkSize, chunkData, chunkEnd, trailers };
    enum class Framing { none, length, chunked, untilClose };

    void begin();
    void onConnected();
    void onReadable();
    void onClosed();
    void onSocketError(QAbstractSocket::SocketError e);
    void parse();
    bool step();
    std::optional<QByteArray> line(qsizetype limit);
    bool headLine(const QByteArray& line);
    bool startBody();
    bool deliver(const char* p, qint64 n);
    bool put(const char* p, qint64 n);
    void bodyDone();
    void finish(Failure f, const QString& detail);
    // Restarts the silence limit after each progress in either direction, so a slow but steady
    // transfer does not trip it; the deadline timer bounds the total. After finish() it must not
    // start the timer again.
    void alive() {
        if (!done_) receiveTimer_.start(req_.limits.receiveMs);
    }

    Request req_;
    Outcome out_;
    bool done_ = false;
    bool dying_ = false;
    // The coroutine handle sits in waiter_ until finish() and then here until the queued resume.
    // It is taken out with std::exchange before resuming, so it cannot be resumed twice.
    std::coroutine_handle<> pending_;
    std::coroutine_handle<> waiter_;

    QAbstractSocket* socket_ = nullptr;
    QTimer connectTimer_, receiveTimer_, deadlineTimer_;
    Phase phase_ = Phase::connecting;
    Framing framing_ = Framing::none;
    // Received bytes not yet parsed; pos_ marks how far step() has consumed them, and parse() cuts
    // that part off and returns pos_ to 0.
    QByteArray in_;
    qsizetype pos_ = 0;
    qsizetype headBytes_ = 0;
    int interim_ = 0;
    // Tells a connection that failed before any answer (connectionError) from one that broke off
    // inside it (truncated).
    bool anyByte_ = false;
    qint64 remaining_ = 0;  // of the body (length) or the current chunk
    // Set only when the answer has a content encoding; while null, body bytes reach put()
    // unchanged.
    std::unique_ptr<z_stream> z_;
    bool zEnded_ = false;
};

void Exchange::begin() {
    if (done_) return;
    const QUrl& u = req_.url;
    const bool tls = u.scheme() == QLatin1String("https");
    if (!u.isValid() || u.host().isEmpty() || (!tls && u.scheme() != QLatin1String("http"))) {
        finish(Failure::badUrl, QStringLiteral("bad address"));
        return;
    }
    for (QTimer* t : {&connectTimer_, &receiveTimer_, &deadlineTimer_}) t->setSingleShot(true);
    connectTimer_.callOnTimeout(this, [this] { finish(Failure::connectionTimeout, QStringLiteral("connect time-out")); });
    receiveTimer_.callOnTimeout(this, [this] { finish(Failure::receiveTimeout, QStringLiteral("receive time-out")); });
    deadlineTimer_.callOnTimeout(this, [this] { finish(Failure::receiveTimeout, QStringLiteral("deadline")); });
    // Started before connecting, so the deadline includes the connection and the handshake. Zero
    // or less means no deadline.
    if (req_.limits.deadlineMs > 0) deadlineTimer_.start(req_.limits.deadlineMs);
    connectTimer_.start(req_.limits.connectMs);

    const quint16 port = quint16(u.port(tls ? 443 : 80));
    if (tls) {
        auto* s = new QSslSocket(this);
        // Reading stops at 256 KiB held in the socket, which bounds memory when data arrives
        // faster than it is parsed.
        s->setReadBufferSize(4 * kReadPiece);
        if (req_.ssl) s->setSslConfiguration(*req_.ssl);
        // The request waits for the finished handshake, not just the TCP connection, so the
        // connect time-out covers both.
        connect(s, &QSslSocket::encrypted, this, [this] { onConnected(); });
        socket_ = s;
        connect(socket_, &QAbstractSocket::readyRead, this, [this] { onReadable(); });
        connect(socket_, &QAbstractSocket::disconnected, this, [this] { onClosed(); });
        connect(socket_, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) { onSocketError(e); });
        // Upload progress counts as a sign of life; otherwise a long request body could run into
        // the receive time-out.
        connect(socket_, &QAbstractSocket::bytesWritten, this, [this] { alive(); });
        s->connectToHostEncrypted(u.host(), port);
    } else {
        socket_ = new QTcpSocket(this);
        socket_->setReadBufferSize(4 * kReadPiece);
        connect(socket_, &QAbstractSocket::connected, this, [this] { onConnected(); });
        connect(socket_, &QAbstractSocket::readyRead, this, [this] { onReadable(); });
        connect(socket_, &QAbstractSocket::disconnected, this, [this] { onClosed(); });
        connect(socket_, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) { onSocketError(e); });
        connect(socket_, &QAbstractSocket::bytesWritten, this, [this] { alive(); });
        socket_->connectToHost(u.host(), port);
    }
}

void Exchange::onConnected() {
    if (done_) return;
    connectTimer_.stop();
    phase_ = Phase::status;
    const QUrl& u = req_.url;
    // The fully encoded form is plain ASCII, so toLatin1() loses nothing. An empty path must
    // become "/", since the request line needs a target.
    QByteArray target = u.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty()) target = "/";
    if (u.hasQuery()) target += '?' + u.query(QUrl::FullyEncoded).toLatin1();
    QByteArray host = u.host(QUrl::FullyEncoded).toLatin1();
    // QUrl gives an IPv6 address without brackets, but the Host header needs them: "::1" becomes
    // "[::1]". The port is added only when it differs from the scheme's default.
    if (host.contains(':')) host = '[' + host + ']';
    const bool tls = u.scheme() == QLatin1String("https");
    if (u.port() > 0 && u.port() != (tls ? 443 : 80)) host += ':' + QByteArray::number(u.port());

    // "Connection: close" fits the one-request socket and lets an answer without a length end with
    // the connection. The encodings offered are those startBody() can undo.
    QByteArray out = req_.method + ' ' + target + " HTTP/1.1\r\nHost: " + host +
                     "\r\nConnection: close\r\nAccept-Encoding: gzip, deflate\r\n";
    for (const auto& [k, v] : req_.headers) out += k + ": " + v + "\r\n";
    // POST, PUT and PATCH announce a length even for an empty body, as "Content-Length: 0"; a GET
    // without a body sends no such header.
    if (!req_.body.isEmpty() || req_.method == "POST" || req_.method == "PUT" || req_.method == "PATCH")
        out += "Content-Length: " + QByteArray::number(req_.body.size()) + "\r\n";
    out += "\r\n";
    out += req_.body;
    socket_->write(out);
    // Means the request was handed to the socket, not that the server received it.
    out_.sent = true;
    alive();
}

void Exchange::onReadable() {
    if (done_) return;
    // Small pieces through a bounded socket buffer: the sender waits for us,
    // and no turn of the event loop copies more than a piece or two.
    char buf[kReadPiece];
    bool any = false;
    while (!done_) {
        const qint64 n = socket_->read(buf, sizeof buf);
        if (n <= 0) break;
        any = true;
        anyByte_ = true;
        appendGrowing(in_, buf, n);
        // Parsing after each piece keeps in_ short and lets a size or format error stop the
        // reading early, through done_ in the loop condition.
        parse();
    }
    if (any && !done_) alive();
}

void Exchange::onSocketError(QAbstractSocket::SocketError e) {
    if (done_) return;
    // With "Connection: close" the server's closing is the usual end of an answer, so onClosed()
    // decides whether it came too early.
    if (e == QAbstractSocket::RemoteHostClosedError) {
        onClosed();
        return;
    }
    const QString text = socket_->errorString();
    if (e == QAbstractSocket::SslHandshakeFailedError || e == QAbstractSocket::SslInvalidUserDataError ||
        e == QAbstractSocket::SslInternalError) {
        finish(Failure::badCertificate, text);
    } else if (e == QAbstractSocket::SocketTimeoutError && phase_ == Phase::connecting) {
        finish(Failure::connectionTimeout, text);
    } else if (phase_ == Phase::connecting || !anyByte_) {
        finish(Failure::connectionError, text);
    } else {
        // A reset in the middle of the answer; what came so far may complete it.
        onClosed();
    }
}

void Exchange::onClosed() {
    if (done_) return;
    // The socket may still hold bytes when the close is reported, and they can complete the
    // answer, so they are parsed before judging.
    const QByteArray rest = socket_->readAll();
    if (!rest.isEmpty()) {
        anyByte_ = true;
        appendGrowing(in_, rest.constData(), rest.size());
        parse();
        if (done_) return;
    }
    if (phase_ == Phase::connecting || !anyByte_) {
        finish(Failure::connectionError, QStringLiteral("closed before any answer"));
        return;
    }
    // Only a body without announced length may end by closing. With a length of 100 and 60 bytes
    // received, the same close is a truncated answer.
    if (phase_ == Phase::body && framing_ == Framing::untilClose) {
        bodyDone();
        return;
    }
    finish(Failure::truncated, QStringLiteral("connection ended inside the answer"));
}

void Exchange::parse() {
    while (!done_ && step()) {
    }
    // Consumed bytes go at once, so a long answer is never copied twice.
    if (pos_ >= in_.size()) {
        in_.clear();
        pos_ = 0;
    } else if (pos_ > 0) {
        in_ = in_.mid(pos_);
        pos_ = 0;
    }
}

// The next line of the input without its CRLF; none while incomplete.
std::optional<QByteArray> Exchange::line(qsizetype limit) {
    // An empty line comes back as an empty array, which ends a head or the trailers; nullopt means
    // incomplete or failed. The limit also applies while no CRLF has arrived, so an endless line
    // cannot fill memory.
    const qsizetype eol = in_.indexOf("\r\n", pos_);
    if (eol < 0) {
        if (in_.size() - pos_ > limit) finish(Failure::malformed, QStringLiteral("line too long"));
        return std::nullopt;
    }
    if (eol - pos_ > limit) {
        finish(Failure::malformed, QStringLiteral("line too long"));
        return std::nullopt;
    }
    QByteArray l = in_.mid(pos_, eol - pos_);
    pos_ = eol + 2;
    return l;
}

// One parsing step; false when more bytes are needed or the exchange ended.
bool Exchange::step() {
    const qint64 avail = in_.size() - pos_;
    switch (phase_) {
    case Phase::connecting:
        // An answer before the request went out: nothing we asked for.
        finish(Failure::malformed, QStringLiteral("answer before the request"));
        return false;
    case Phase::status:
    case Phase::headers: {
        // Each line may use only what is left of the head's budget: after 60 KiB of head lines,
        // counted with their CRLFs, 4 KiB remain.
        const auto l = line(kMaxHeadBytes - headBytes_);
        if (!l) return false;
        headBytes_ += l->size() + 2;
        return headLine(*l);
    }
    case Phase::body: {
        if (avail == 0) return false;
        // Bytes beyond the announced length are not delivered; the body ends when remaining_
        // reaches 0.
        const qint64 n = framing_ == Framing::length ? std::min(avail, remaining_) : avail;
        if (!deliver(in_.constData() + pos_, n)) return false;
        pos_ += n;
        if (framing_ == Framing::length) {
            remaining_ -= n;
            if (remaining_ == 0) bodyDone();
        }
        // False in both cases: either all available bytes are used up or the body is complete.
        return false;
    }
    case Phase::chunkSize: {
        auto l = line(kMaxChunkLine);
        if (!l) return false;
        // Chunk extensions are cut off: "1a;x=y" is a chunk of 26 bytes.
        const qsizetype semi = l->indexOf(';');
        if (semi >= 0) l->truncate(semi);
        const QByteArray hex = l->trimmed();
        const auto size = hexSize(hex);
        if (!size) {
            finish(Failure::malformed, QStringLiteral("bad chunk size"));
            return false;
        }
        remaining_ = *size;
        phase_ = *size == 0 ? Phase::trailers : Phase::chunkData;
        return true;
    }
    case Phase::chunkData: {
        if (avail == 0) return false;
        const qint64 n = std::min(avail, remaining_);
        if (!deliver(in_.constData() + pos_, n)) return false;
        pos_ += n;
        remaining_ -= n;
        if (remaining_ == 0) phase_ = Phase::chunkEnd;
        return true;
    }
    case Phase::chunkEnd:
        // CR and LF may arrive in separate pieces, so nothing is judged until both are there.
        if (avail < 2) return false;
        if (in_.at(pos_) != '\r' || in_.at(pos_ + 1) != '\n') {
            finish(Failure::malformed, QStringLiteral("chunk not ended by CRLF"));
            return false;
        }
        pos_ += 2;
        phase_ = Phase::chunkSize;
        return true;
    case Phase::trailers: {
        // Trailer lines are read and dropped; the empty line after them completes the body.
        const auto l = line(kMaxHeadBytes);
        if (!l) return false;
        if (l->isEmpty()) {
            bodyDone();
            return false;
        }
        return true;
    }
    }
    return false;
}

// One line of a head; false when it ended the exchange or the body is not chunked.
bool Exchange::headLine(const QByteArray& line) {
    if (phase_ == Phase::status) {
        // "HTTP/1.x 200 Reason"
        if (!line.startsWith("HTTP/1.") || line.size() < 12 || line.at(8) != ' ' ||
            (line.size() > 12 && line.at(12) != ' ')) {
            finish(Failure::malformed, QStringLiteral("bad status line"));
            return false;
        }
        // In "HTTP/1.1 200 OK" the code is at index 9 to 11. The reason may be missing altogether,
        // which is why 12 characters are enough.
        const auto code = decimal(line.mid(9, 3));
        if (!code || *code < 100 || *code > 599) {
            finish(Failure::malformed, QStringLiteral("bad status code"));
            return false;
        }
        // A fresh Head also discards the headers of a preceding informational answer.
        out_.head = Head{int(*code), {}};
        phase_ = Phase::headers;
        return true;
    }

    if (!line.isEmpty()) {
        const qsizetype colon = line.indexOf(':');
        const QByteArray name = colon > 0 ? line.left(colon).toLower() : QByteArray();
        // A line that starts with a blank would continue the previous header, a form not supported
        // here. A line without a colon leaves the name empty, which isToken() refuses.
        if (line.startsWith(' ') || line.startsWith('\t') || !isToken(name)) {
            finish(Failure::malformed, QStringLiteral("bad header line"));
            return false;
        }
        out_.head.headers.push_back({name, line.mid(colon + 1).trimmed()});
        return true;
    }

    // End of a head.
    const int status = out_.head.status;
    if (status >= 100 && status < 200) {
        // Informational: the final answer is still to come.
        if (status == 101 || ++interim_ > kMaxInterim) {
            finish(Failure::malformed, QStringLiteral("unexpected informational answer"));
            return false;
        }
        headBytes_ = 0;
        phase_ = Phase::status;
        return true;
    }
    out_.headSeen = true;
    // Called once, for the final head and before any body byte is delivered, so the caller can
    // turn down an answer by its status or headers.
    if (req_.onHead && !req_.onHead(out_.head)) {
        finish(Failure::refused, QStringLiteral("refused at the head"));
        return false;
    }
    return startBody();
}

bool Exchange::startBody() {
    const Head& h = out_.head;
    const QByteArray te = h.header("transfer-encoding").toLower();
    // Gathers repeated headers and comma lists alike, so that all values can be compared below:
    // "5, 5" is taken as 5, "5, 6" is refused.
    QList<QByteArray> lengths;
    for (const auto& [k, v] : h.headers)
        if (k == "content-length")
            for (const QByteArray& part : v.split(',')) lengths.push_back(part.trimmed());

    const QByteArray ce = h.header("content-encoding").toLower().trimmed();
    if (!ce.isEmpty() && ce != "identity") {
        z_ = std::make_unique<z_stream>();
        *z_ = z_stream{};
        int bits = 0;
        // For zlib, 15 is the largest window and adding 16 selects the gzip wrapper; 15 alone
        // expects the zlib wrapper. Other encodings leave bits at 0 and are refused.
        if (ce == "gzip" || ce == "x-gzip") bits = 15 + 16;
        else if (ce == "deflate") bits = 15;
        if (bits == 0 || inflateInit2(z_.get(), bits) != Z_OK) {
            // Dropped before finish(), as the destructor would otherwise call inflateEnd on a
            // stream that was not set up.
            z_.reset();
            finish(Failure::malformed, QStringLiteral("unsupported content encoding"));
            return false;
        }
    }

    // These answers have no body whatever their headers announce, so this comes before the framing
    // headers are looked at.
    if (req_.method == "HEAD" || h.status == 204 || h.status == 304) {
        framing_ = Framing::none;
        bodyDone();
        return false;
    }
    if (!te.isEmpty()) {
        const QList<QByteArray> codings = te.split(',');
        // Only "chunked" by itself is accepted. A Content-Length beside it is refused, since the
        // two could disagree about where the body ends.
        if (codings.size() != 1 || codings.first().trimmed() != "chunked" || !lengths.isEmpty()) {
            finish(Failure::malformed, QStringLiteral("unsupported transfer encoding"));
            return false;
        }
        framing_ = Framing::chunked;
        phase_ = Phase::chunkSize;
        return true;
    }
    if (!lengths.isEmpty()) {
        std::optional<qint64> len;
        for (const QByteArray& l : lengths) {
            const auto v = decimal(l);
            if (!v || (len && *len != *v)) {
                finish(Failure::malformed, QStringLiteral("bad content length"));
                return false;
            }
            len = v;
        }
        // Refused before a byte of it is read.
        if (req_.limits.maxBodyBytes >= 0 && *len > req_.limits.maxBodyBytes) {
            finish(Failure::tooLarge, QStringLiteral("announced %1 bytes").arg(*len));
            return false;
        }
        framing_ = Framing::length;
        remaining_ = *len;
        phase_ = Phase::body;
        // Must end here: the body phase waits for at least one byte, which would not come.
        if (remaining_ == 0) {
            bodyDone();
            return false;
        }
        return true;
    }
    framing_ = Framing::untilClose;
    phase_ = Phase::body;
    return true;
}

// Passes body bytes on, decompressed if needed. False means that finish() has already been called,
// so callers just stop.
bool Exchange::deliver(const char* p, qint64 n) {
    if (n <= 0) return true;
    if (!z_) return put(p, n);
    if (zEnded_) {
        finish(Failure::malformed, QStringLiteral("data after the compressed stream"));
        return false;
    }
    z_->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(p));
    z_->avail_in = uInt(n);
    char buf[64 * 1024];
    // Each round produces at most 64 KiB and passes it to put() at once, so a small input that
    // expands enormously is stopped by the size limit instead of filling memory.
    while (z_->avail_in > 0 && !zEnded_) {
        z_->next_out = reinterpret_cast<Bytef*>(buf);
        z_->avail_out = sizeof buf;
        const int r = inflate(z_.get(), Z_NO_FLUSH);
        // Z_BUF_ERROR only says that no progress was possible with the present buffers, so it does
        // not count as broken data.
        if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR) {
            finish(Failure::malformed, QStringLiteral("compressed body is broken"));
            return false;
        }
        const qint64 made = qint64(sizeof buf - z_->avail_out);
        if (made > 0 && !put(buf, made)) return false;
        if (r == Z_STREAM_END) zEnded_ = true;
        else if (r == Z_BUF_ERROR && made == 0) break;
    }
    if (zEnded_ && z_->avail_in > 0) {
        finish(Failure::malformed, QStringLiteral("data after the compressed stream"));
        return false;
    }
    return true;
}

bool Exchange::put(const char* p, qint64 n) {
    // Counts decompressed bytes, whereas startBody() checks the announced size. A piece that
    // crosses the limit is dropped whole: with a limit of 100000, the second of two 65536-byte
    // pieces is not handed on.
    out_.bodyBytes += n;
    if (req_.limits.maxBodyBytes >= 0 && out_.bodyBytes > req_.limits.maxBodyBytes) {
        finish(Failure::tooLarge, QStringLiteral("more than %1 bytes").arg(req_.limits.maxBodyBytes));
        return false;
    }
    // With a receiver the data goes there alone and out_.body stays empty.
    if (req_.onData) {
        if (!req_.onData(p, n)) {
            finish(Failure::sinkFailed, QStringLiteral("the receiver refused the data"));
            return false;
        }
        return true;
    }
    appendGrowing(out_.body, p, n);
    return true;
}

void Exchange::bodyDone() {
    // A compressed stream must have reached its own end mark, even if the framing says the body is
    // complete. A body without a single byte is let through, as for HEAD or a zero length.
    if (z_ && !zEnded_ && out_.bodyBytes + qint64(z_->total_in) > 0) {
        finish(Failure::malformed, QStringLiteral("compressed body ends early"));
        return;
    }
    finish(Failure::none, {});
}

void Exchange::finish(Failure f, const QString& detail) {
    // Later calls change nothing, so the first cause of an ending is the one reported.
    if (done_) return;
    done_ = true;
    out_.failure = f;
    out_.detail = detail;
    // A partial body is not handed out on failure; the head and the byte count stay in the
    // outcome.
    if (f != Failure::none) out_.body.clear();
    connectTimer_.stop();
    receiveTimer_.stop();
    deadlineTimer_.stop();
    if (socket_) {
        // abort() can emit signals itself, so the handlers are cut off first and cannot run from
        // inside finish().
        socket_->disconnect(this);
        socket_->abort();
    }
    // The log gets the path without the query. A cancelled exchange is not logged.
    if (f != Failure::none && f != Failure::cancelled)
        qCDebug(lcWire) << req_.method << req_.url.path() << "failed:" << detail;
    auto h = std::exchange(waiter_, nullptr);
    if (!h) return;
    if (dying_) {
        h.resume();
        return;
    }
    // The waiter may drop the last reference to our owner and so delete us;
    // it runs on the next turn, never inside our own socket or timer handler.
    pending_ = h;
    // The call is queued on the application object, so it may run after this exchange is gone; the
    // QPointer is null by then.
    QPointer<Exchange> self(this);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self] {
            if (!self) return;  // the destructor resumed it
            if (auto w = std::exchange(self->pending_, nullptr)) w.resume();
        },
        Qt::QueuedConnection);
}

namespace {
// Suspends the coroutine only if the exchange is still running. await_resume() returns nothing;
// the outcome is read from the exchange afterwards.
struct Finished {
    Exchange* ex;
    bool await_ready() const noexcept { return ex->done(); }
    void await_suspend(std::coroutine_handle<> h) noexcept { ex->setContinuation(h); }
    void await_resume() const noexcept {}
};
}  // namespace

// The owner bounds the exchange's life: if it is destroyed first, an unfinished request ends with
// Failure::cancelled. The calling thread needs a running event loop, as the start, the socket and
// the timers depend on it.
QCoro::Task<Outcome> exchange(Request request, QObject* owner) {
    auto* ex = new Exchange(std::move(request), owner);
    ex->start();
    co_await Finished{ex};
    // Copied into the coroutine frame, because the exchange may be in its destructor or about to
    // be deleted.
    Outcome out = ex->outcome();
    // From the destructor of a departing owner the object is already going.
    if (!ex->dying()) ex->deleteLater();
    co_return out;
}

}  // namespace wire
