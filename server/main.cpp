// zarvek-server [--port N] [--data FILE] [--test-mode] [--tls-cert F --tls-key F]
//               [--access-ttl-ms N] [--refresh-ttl-ms N] [--demo-scale N] [--seed S]
// Listens on 127.0.0.1 only and prints "LISTENING <port>" once ready.
#include "demo_org.h"
#include "http_server.h"
#include "routes/route_sets.h"
#include "server_state.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QHostAddress>
#include <QJsonDocument>
#include <QSslCertificate>
#include <QSslKey>
#include <cstdio>

// The order matters: the demo data builds the state, the lifetimes are set on it, the server reads
// them as its defaults, and the routes are added before listening starts. Bad options or files end
// with 2, a failed listen with 1.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser args;
    args.addHelpOption();
    const QCommandLineOption port("port", "Port (0 chooses one).", "N", "0");
    const QCommandLineOption data("data", "Demo data (JSON).", "FILE", "server/demo_data.json");
    const QCommandLineOption testMode("test-mode", "Serve the /__control interface.");
    const QCommandLineOption cert("tls-cert", "TLS certificate (PEM).", "FILE");
    const QCommandLineOption key("tls-key", "TLS private key (PEM).", "FILE");
    const QCommandLineOption accessTtl("access-ttl-ms", "Access token lifetime.", "MS");
    const QCommandLineOption refreshTtl("refresh-ttl-ms", "Refresh token lifetime.", "MS");
    const QCommandLineOption scale("demo-scale", "Students of the demo organisation (default: the standard demo).", "N");
    const QCommandLineOption seed("seed", "Seed of the generated demo organisation.", "S", "16");
    args.addOptions({port, data, testMode, cert, key, accessTtl, refreshTtl, scale, seed});
    args.process(app);
    demo_org::Options org;
    // ok is used again for the seed, so the outcome for the scale is kept in numbers, which stays
    // true when the option is not given.
    bool numbers = true, ok = false;
    if (args.isSet(scale)) {
        org.students = args.value(scale).toInt(&ok);
        numbers = ok && org.students > 0;
    }
    org.seed = args.value(seed).toUInt(&ok);
    if (!numbers || !ok) {
        std::fprintf(stderr, "--demo-scale and --seed take positive whole numbers\n");
        return 2;
    }
    org.today = tashkentDate();

    QFile f(args.value(data));
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(args.value(data)));
        return 2;
    }
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) {
        std::fprintf(stderr, "demo data is not a JSON object: %s\n", qPrintable(err.errorString()));
        return 2;
    }

    // Route sets may keep their demo rows in demo_<name>.json beside the main
    // file: lists under the same key are joined, other keys added.
    QJsonObject demo = doc.object();
    const QFileInfo mainFile(args.value(data));
    // Sorting by name makes the joined lists come out in the same order on every start.
    for (const QFileInfo& extra : QDir(mainFile.absolutePath()).entryInfoList({"demo_*.json"}, QDir::Files, QDir::Name)) {
        // The default main file, demo_data.json, matches the pattern itself; without this its
        // lists would be joined to themselves and each row would appear twice.
        if (extra.absoluteFilePath() == mainFile.absoluteFilePath()) continue;
        QFile ef(extra.absoluteFilePath());
        // An extra file that cannot be opened is passed over, while one that opens but does not
        // parse stops the start.
        if (!ef.open(QIODevice::ReadOnly)) continue;
        const QJsonDocument more = QJsonDocument::fromJson(ef.readAll(), &err);
        if (err.error != QJsonParseError::NoError || !more.isObject()) {
            std::fprintf(stderr, "%s is not a JSON object: %s\n", qPrintable(extra.fileName()), qPrintable(err.errorString()));
            return 2;
        }
        const QJsonObject o = more.object();
        for (auto it = o.begin(); it != o.end(); ++it) {
            // With "users" as [a] in the main file and [b] in an extra one, the result is [a, b].
            // If either side is not a list, the value already present stays, so the main file goes
            // before the extras and an earlier extra before a later one.
            if (demo.value(it.key()).isArray() && it.value().isArray()) {
                QJsonArray joined = demo.value(it.key()).toArray();
                for (const QJsonValue& v : it.value().toArray()) joined.append(v);
                demo.insert(it.key(), joined);
            } else if (!demo.contains(it.key())) {
                demo.insert(it.key(), it.value());
            }
        }
    }

    ServerState state(demo_org::build(demo, org));
    // This has to happen before the server is constructed, or /reset would go back to the built-in
    // lifetimes.
    if (args.isSet(accessTtl)) state.setAccessTtlMs(args.value(accessTtl).toLongLong());
    if (args.isSet(refreshTtl)) state.setRefreshTtlMs(args.value(refreshTtl).toLongLong());

    ZarvekHttpServer server(state, args.isSet(testMode));
    // The handlers keep references to the state, so it is declared before the server and therefore
    // destroyed after it.
    for (const RouteSet& set : allRouteSets()) set.add(server.router(), state);

    // Either option asks for TLS, but both are needed: a missing one leaves an empty file name,
    // which does not open, and the start ends instead of going on without TLS.
    if (args.isSet(cert) || args.isSet(key)) {
        QFile cf(args.value(cert)), kf(args.value(key));
        if (!cf.open(QIODevice::ReadOnly) || !kf.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read the TLS certificate or key\n");
            return 2;
        }
        const QSslCertificate c(cf.readAll(), QSsl::Pem);
        // The key is read as RSA; a PEM key of another kind comes out null and is refused below.
        const QSslKey k(kf.readAll(), QSsl::Rsa, QSsl::Pem);
        if (c.isNull() || k.isNull()) {
            std::fprintf(stderr, "the TLS certificate or key does not parse\n");
            return 2;
        }
        server.sslSetup(c, k);
    }

    // The result is the port really in use, so with --port 0 the line printed below names the one
    // the system chose.
    const quint16 bound = server.listen(QHostAddress::LocalHost, args.value(port).toUShort());
    if (bound == 0) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%s\n", qPrintable(args.value(port)));
        return 1;
    }
    std::printf("LISTENING %u\n", unsigned(bound));
    // Output to a pipe is buffered, and exec() does not return while the server runs, so without
    // the flush a program waiting for the line would not see it.
    std::fflush(stdout);
    return app.exec();
}
