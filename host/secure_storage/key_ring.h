// Awaited access to the desktop's key ring (the Secret Service on the session
// bus). One item per service holds one text. Nothing is ever kept in a file of
// our own: without a usable key ring every call reports a failure.
//
// A locked item or collection is unlocked through the key ring's own prompt,
// once per call; a dismissed prompt, a missing service or no answer before the
// deadline is a failure, never a wait without end.
#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>

namespace key_ring {

enum class Outcome { ok, notFound, failed };

struct Result {
    Outcome outcome = Outcome::failed;
    QString value;  // the secret, for a read that found one
    QString error;  // why it failed (never the secret)
};

// The whole call, prompt included, gives up after `deadline`.
QCoro::Task<Result> read(QString service, std::chrono::milliseconds deadline);
QCoro::Task<Result> write(QString service, QString value, std::chrono::milliseconds deadline);
// An item that is not there is removed already: notFound.
QCoro::Task<Result> remove(QString service, std::chrono::milliseconds deadline);

}  // namespace key_ring
