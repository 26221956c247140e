#include "key_ring.h"

#include <qt6keychain/keychain.h>

#include <coroutine>
#include <memory>
#include <utility>

namespace key_ring {
namespace {

struct DeleteLater {
    void operator()(QObject* o) const { o->deleteLater(); }
};

template <class Job>
using JobPtr = std::unique_ptr<Job, DeleteLater>;

template <class Job>
JobPtr<Job> makeJob(const QString& service, const QString& key) {
    JobPtr<Job> job(new Job(service));
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

// Awaits a job's finished signal. Connected before the job starts, since a job
// that cannot reach any key ring may finish inside start().
class Finished {
public:
    explicit Finished(QKeychain::Job* job) {
        conn_ = QObject::connect(job, &QKeychain::Job::finished, job, [this] {
            done_ = true;
            if (waiting_) std::exchange(waiting_, {}).resume();
        });
    }
    ~Finished() { QObject::disconnect(conn_); }
    Finished(const Finished&) = delete;
    Finished& operator=(const Finished&) = delete;

    bool await_ready() const noexcept { return done_; }
    void await_suspend(std::coroutine_handle<> h) noexcept { waiting_ = h; }
    void await_resume() const noexcept {}

private:
    QMetaObject::Connection conn_;
    bool done_ = false;
    std::coroutine_handle<> waiting_;
};

// The awaiter stays put in the frame (its connection points at it); the task awaits a reference.
struct Await {
    Finished& f;
    bool await_ready() const noexcept { return f.await_ready(); }
    void await_suspend(std::coroutine_handle<> h) noexcept { f.await_suspend(h); }
    void await_resume() const noexcept {}
};

Result outcomeOf(const QKeychain::Job& job) {
    Result r;
    switch (job.error()) {
    case QKeychain::NoError:
        r.outcome = Outcome::ok;
        break;
    case QKeychain::EntryNotFound:
        r.outcome = Outcome::notFound;
        break;
    default:
        r.outcome = Outcome::failed;
        r.error = job.errorString();
        if (r.error.isEmpty()) r.error = QStringLiteral("key ring error %1").arg(int(job.error()));
        break;
    }
    return r;
}

}  // namespace

QCoro::Task<Result> read(QString service, QString key) {
    auto job = makeJob<QKeychain::ReadPasswordJob>(service, key);
    Finished finished(job.get());
    job->start();
    co_await Await{finished};
    Result r = outcomeOf(*job);
    if (r.outcome == Outcome::ok) r.value = job->textData();
    co_return r;
}

QCoro::Task<Result> write(QString service, QString key, QString value) {
    auto job = makeJob<QKeychain::WritePasswordJob>(service, key);
    job->setTextData(value);
    Finished finished(job.get());
    job->start();
    co_await Await{finished};
    co_return outcomeOf(*job);
}

QCoro::Task<Result> remove(QString service, QString key) {
    auto job = makeJob<QKeychain::DeletePasswordJob>(service, key);
    Finished finished(job.get());
    job->start();
    co_await Await{finished};
    co_return outcomeOf(*job);
}

}  // namespace key_ring
