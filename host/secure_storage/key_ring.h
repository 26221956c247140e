// Awaited access to the desktop's key ring, one QtKeychain job per call. The
// insecure fallback (a plain-text file) is never used: without a key ring every
// call reports an error.
#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace key_ring {

enum class Outcome { ok, notFound, failed };

struct Result {
    Outcome outcome = Outcome::failed;
    QString value;  // the secret, for a read that found one
    QString error;  // why it failed (never the secret)
};

QCoro::Task<Result> read(QString service, QString key);
QCoro::Task<Result> write(QString service, QString key, QString value);
// A key that holds nothing is removed already: notFound.
QCoro::Task<Result> remove(QString service, QString key);

}  // namespace key_ring
