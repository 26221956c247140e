// Runs one piece of pure work (no Qt objects of the caller, no shared state)
// on a thread of its own and resumes the awaiting coroutine on its own thread,
// so a large parse never stalls the window.
#pragma once

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QCoro/QCoroTask>
#include <QCoro/QCoroThread>
#include <QThread>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

// The await resumes inside the worker's own finished delivery: the worker
// goes after it.
struct DeleteWorkerLater {
    void operator()(QThread* t) const { t->deleteLater(); }
};

template <class T>
QCoro::Task<T> offThread(std::function<T()> work) {
    auto result = std::make_shared<std::optional<T>>();
    auto failure = std::make_shared<std::exception_ptr>();
    std::unique_ptr<QThread, DeleteWorkerLater> worker(QThread::create([work = std::move(work), result, failure] {
        try {
            result->emplace(work());
        } catch (...) {
            *failure = std::current_exception();
        }
    }));
    worker->start();
    auto finished = qCoro(worker.get()).waitForFinished();
    co_await std::move(finished);
    worker->wait();
    if (*failure) std::rethrow_exception(*failure);
    T out = std::move(**result);
    co_return out;
}

// A model read out of an answer: on a worker when its list under `listKey`
// is long (a red list of thousands), else at once.
template <class T>
QCoro::Task<T> readAnswer(QJsonObject answer, const char* listKey, T (*read)(const QJsonObject&)) {
    constexpr qsizetype kLongList = 200;
    if (answer.value(QLatin1String(listKey)).toArray().size() < kLongList) co_return read(answer);
    auto reading = offThread<T>([answer = std::move(answer), read] { return read(answer); });
    co_return co_await std::move(reading);
}
