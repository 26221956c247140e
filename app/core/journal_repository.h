// Data access for the hourly journal (which keeps working offline: entries
// written without a connection go to the outbox and the day is rebuilt on
// the device from the cached copy plus the queued entries), the mentor's
// journal board, notes, talks and red list, and the percent rating of the
// branch or the network (whose last good answer is the offline copy).
// Also the two selections the journal and the rating card share.
#pragma once

#include "core/api_client.h"
#include "core/connectivity_service.h"
#include "core/models/journal_models.h"
#include "core/offline_access.h"
#include "state/state.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <memory>
#include <optional>
#include <utility>

class JournalRepository {
public:
    JournalRepository(std::shared_ptr<ApiClient> client, std::shared_ptr<OfflineAccess> offline,
                      ConnectivityService* connectivity)
        : client_(std::move(client)), offline_(std::move(offline)), connectivity_(connectivity) {}

    // Student journal. Offline, or without a usable answer, the day is built on the device.
    QCoro::Task<JournalDay> day(std::optional<QString> date) const;
    QCoro::Task<JournalEntry> addEntry(QString text) const;
    QCoro::Task<JournalEntry> toggleDone(QString id, bool isDone) const;

    // Mentor.
    QCoro::Task<QString> saveNote(QString logDate, QString studentId, QString text) const;
    QCoro::Task<MentorJournalBoard> mentorBoard(std::optional<QString> date) const;
    QCoro::Task<bool> markTalk(bool isDone, QString studentId) const;
    QCoro::Task<QList<MentorTalkRow>> talks(QString studentId) const;
    QCoro::Task<QList<MentorRedRow>> redList() const;

    // Everybody; on status 0 the stored board of the same scope when there is one.
    QCoro::Task<RatingBoard> rating(RatingScope scope) const;

    // The device's today as YYYY-MM-DD (the computer's own clock and calendar).
    static QString deviceToday();

private:
    bool isOnline() const { return !connectivity_ || connectivity_->isOnline(); }
    QCoro::Task<JournalDay> offlineDay(std::optional<QString> date) const;
    QCoro::Task<JournalEntry> offlineAddEntry(QString text, std::optional<JournalLanding> landing) const;
    // After a POST that went out unanswered, what the server's day says.
    struct Lookup {
        std::optional<JournalEntry> entry;     // it was made
        bool answered = false;                 // the day was read (and the entry was not in it)
        std::optional<JournalLanding> landing; // when it was not: what a push needs to look for it first
    };
    QCoro::Task<Lookup> landedEntry(QString text) const;

    const std::shared_ptr<ApiClient> client_;
    const std::shared_ptr<OfflineAccess> offline_;
    const QPointer<ConnectivityService> connectivity_;
};

// The selected journal day (YYYY-MM-DD); none = today. Pages assign it.
class JournalDateNotifier : public state::Notifier<std::optional<QString>> {
public:
    std::optional<QString> build() override { return std::nullopt; }
    using state::Notifier<std::optional<QString>>::setState;
};

// The selected rating scope; starts as the branch.
class RatingScopeNotifier : public state::Notifier<RatingScope> {
public:
    RatingScope build() override { return RatingScope::branch; }
    using state::Notifier<RatingScope>::setState;
};

extern const state::Provider<std::shared_ptr<JournalRepository>> journalRepositoryProvider;
extern const state::NotifierProvider<JournalDateNotifier> journalDateProvider;
extern const state::FutureProvider<JournalDay> journalDayProvider;
extern const state::FutureProvider<MentorJournalBoard> mentorJournalProvider;
extern const state::FutureFamily<QList<MentorTalkRow>, QString> mentorTalksProvider;
extern const state::FutureProvider<QList<MentorRedRow>> mentorRedListProvider;
extern const state::NotifierProvider<RatingScopeNotifier> ratingScopeProvider;
extern const state::FutureProvider<RatingBoard> ratingProvider;
