// Test-mode faults below HTTP: answers that misbehave on the wire, written by
// hand on the socket. Set with POST /__control/wire, e.g.
//   {"path": "/auth/login", "method": "POST", "kind": "cutShort", "missing": 1000, "times": 1}
// and cleared with DELETE /__control/wire (and by /__control/reset). Kinds:
//   trickle      the normal answer, one body byte every "intervalMs" (1000)
//   cutShort     the normal answer announced "missing" (1000) bytes longer, then closed
//   badChunked   a chunked body with a chunk size that is no number, or the "size" line given
//   corruptGzip  "Content-Encoding: gzip" over bytes that are not gzip
//   early103     a 103 Early Hints, then the normal answer
//   huge         a JSON body of "bytes" bytes ("chunked": true: no length announced)
//   bigMessage   "status" (401) with {"message": "chars" characters} or a list of "items" texts
//   bytes        "bytes" zero bytes ("announce": false: chunked, no length)
//   zip          a zip of "entries" empty files, or of one file of "bomb" zero bytes;
//                the control answer gives its "sha256" and "size"
// Bodies that are streamed are generated piece by piece as the socket drains.
#pragma once

#include "route_set.h"

#include <QList>
#include <QString>
#include <functional>

class QTcpSocket;

class WireFaults {
public:
    Reply control(const Request& req);
    // Serves req on socket when a wire fault matches; routed gives the normal answer.
    bool serve(const Request& req, QTcpSocket* socket, const std::function<Reply(const Request&)>& routed);
    void clear() { faults_.clear(); }

private:
    struct Fault {
        QString method;  // "" matches any
        QString path;
        QString kind;
        QJsonObject options;
        QByteArray body;  // the prepared zip
        int times = -1;
    };
    QList<Fault> faults_;
};
