// Data access for the progress of students along the step ladder and for the
// student's notifications: the own progress page (with its offline copy), the
// team-lead board, the teacher's approval queue, the branch red list and the
// notification feed. Stateless; one HTTP call per operation.
#pragma once

#include "core/api_client.h"
#include "core/models/progress_models.h"
#include "core/offline_access.h"
#include "state/state.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <memory>
#include <optional>

class ProgressRepository {
public:
    ProgressRepository(std::shared_ptr<ApiClient> client, std::shared_ptr<OfflineAccess> offline)
        : client_(std::move(client)), offline_(std::move(offline)) {}

    // Always asks the server; on status 0 answers from the stored page when there is one.
    QCoro::Task<MyProgress> my() const;
    QCoro::Task<TeacherQueue> queue() const;
    // The returned "stats", none when the answer has none.
    QCoro::Task<std::optional<ProgressStats>> approve(qint64 stepId, QString studentId) const;
    QCoro::Task<TeamLeadBoard> teamLead() const;
    // The server's "isReady", else the value sent.
    QCoro::Task<bool> teamLeadCheck(bool isReady, qint64 stepId, QString studentId) const;
    QCoro::Task<QList<RedListRow>> redList() const;
    QCoro::Task<NotificationFeed> notifications() const;
    QCoro::Task<qint64> unreadCount() const;
    QCoro::Task<void> markRead(QString id) const;
    QCoro::Task<void> readAll() const;

private:
    const std::shared_ptr<ApiClient> client_;
    const std::shared_ptr<OfflineAccess> offline_;
};

extern const state::Provider<std::shared_ptr<ProgressRepository>> progressRepositoryProvider;
extern const state::FutureProvider<MyProgress> myProgressProvider;
extern const state::FutureProvider<TeacherQueue> teacherQueueProvider;
extern const state::FutureProvider<QList<RedListRow>> redListProvider;
extern const state::FutureProvider<TeamLeadBoard> teamLeadBoardProvider;
extern const state::FutureProvider<qint64> unreadNotificationsProvider;
extern const state::FutureProvider<NotificationFeed> notificationFeedProvider;
