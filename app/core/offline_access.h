// The part of the OfflineService that the progress and journal data use:
// the student's response cache and the journal half of the outbox. Staff
// sessions have no copies: the cache skips writes and reads nothing for them.
#pragma once

#include "state/state.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

// Where a journal entry whose POST went out unanswered would stand if the
// server made it, kept with the queued entry when nobody could tell then: the
// push asks the server's day for it first and sends it only when it is not
// there, so the entry is never made twice.
struct JournalLanding {
    QString date;       // the day it was written (YYYY-MM-DD, Tashkent)
    QStringList known;  // the ids that day held before
};

class OfflineAccess {
public:
    virtual ~OfflineAccess() = default;

    // The whole answer of a student call under name; nothing without a store or a student.
    virtual QCoro::Task<void> cacheResponse(QString name, QJsonObject answer) = 0;
    virtual QCoro::Task<std::optional<QJsonObject>> cachedResponse(QString name) = 0;

    // A journal entry put into the outbox; gives its local row ("local-" id).
    // Fails with ApiException status 0 without a store or a student.
    virtual QCoro::Task<QJsonObject> queueJournalEntry(int hour, QString logDate, QString text,
                                                       std::optional<JournalLanding> landing) = 0;
    // Rewrites "isDone" of a queued entry by its local id; false when it is not queued.
    virtual QCoro::Task<bool> toggleQueuedJournal(QString id, bool isDone) = 0;
    // Local rows of the queued entries of a day, ascending by hour.
    virtual QCoro::Task<QList<QJsonObject>> queuedJournalEntries(QString date) = 0;
    // Pushes the outbox now, or once the push under way has ended.
    virtual void pushWhenFree() = 0;
};

// The ids of a journal day's entries.
QStringList journalIds(const QJsonObject& day);
// The entry of a server's journal day that an unanswered POST of text made:
// the same text, under an id the day did not hold before.
std::optional<QJsonObject> landedJournalEntry(const QJsonObject& day, const QString& text, const QStringList& known);

// The practice count of a step object ("homePrep" → "practice" → "attempts", 0 when absent).
qint64 practiceCountOf(const QJsonObject& step);

// The offline service as the repositories see it.
extern const state::Provider<std::shared_ptr<OfflineAccess>> offlineAccessProvider;
