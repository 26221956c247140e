// Starts zarvek-server in test mode on a free loopback port and talks to its
// /__control interface.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

class LocalServer {
public:
    ~LocalServer();
    // Extra arguments, e.g. the TLS files. Fails the test when it does not start.
    bool start(const QStringList& extra = {}, bool tls = false);
    void stop();

    quint16 port() const { return port_; }
    QString apiBase() const;

    QJsonObject control(const QByteArray& method, const QString& path, const QJsonObject& body = {});
    void reset() { control("POST", "/reset"); }
    void fault(const QJsonObject& f) { control("POST", "/faults", f); }
    QJsonArray log() { return control("GET", "/log").value("items").toArray(); }
    // Log entries of one method and path.
    QJsonArray logOf(const QString& method, const QString& path);

private:
    std::unique_ptr<QProcess> process_;
    quint16 port_ = 0;
    bool tls_ = false;
};

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <exception>
#include <optional>

// Runs a task to its end in a local loop (test code only) and passes its
// exception on; QCoro::waitFor never returns when the task throws.
namespace test_detail {
template <class T>
QCoro::Task<> drive(QCoro::Task<T> task, QEventLoop& loop, bool& done, std::exception_ptr& error,
                    std::optional<T>& out) {
    try {
        out.emplace(co_await std::move(task));
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}
inline QCoro::Task<> driveVoid(QCoro::Task<void> task, QEventLoop& loop, bool& done, std::exception_ptr& error) {
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}
}  // namespace test_detail

template <class T>
T awaitTask(QCoro::Task<T> task) {
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    std::optional<T> out;
    auto driver = test_detail::drive(std::move(task), loop, done, error, out);
    if (!done) loop.exec();
    if (error) std::rethrow_exception(error);
    return std::move(*out);
}

inline void awaitTask(QCoro::Task<void> task) {
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    auto driver = test_detail::driveVoid(std::move(task), loop, done, error);
    if (!done) loop.exec();
    if (error) std::rethrow_exception(error);
}
