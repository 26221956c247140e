// The progress side of the demo organisation for the progress, journal,
// rating and notification routes: the teacher's approval queue, journals,
// mentor notes and talks, team-lead marks and notifications. Loaded from the
// model's sections and loaded again on reset. The students themselves are the
// model's "students" list, read and changed through the helpers below.
#pragma once

#include "server_state.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <optional>

struct ProgressDemo {
    QJsonArray queue;          // {studentId, stepId, watchCount, done}
    QJsonArray notifications;  // {id, userId, day, title, body?, timeLabel, isRead, tone, icon}
    QJsonObject journals;      // studentId -> {date -> [entries]}
    QJsonObject notes;         // studentId + "|" + date -> {text, mentorName}
    QJsonObject talks;         // studentId -> [talk rows], newest first
    QJsonObject talkedToday;   // studentId -> bool
    QJsonObject teamLeadReady; // studentId -> bool
    qint64 approvedToday = 0;
    int nextId = 1;
};

// The one demo of the server process; reset() of the state brings it back.
ProgressDemo& progressDemo(ServerState& state);

namespace demo {
QDate tashkentToday();
QString dateText(const QDate& d);
std::optional<QDate> parseDate(const QString& text);
// Students with their stats at the top level.
QList<QJsonObject> students(const ServerState& state);
std::optional<QJsonObject> studentById(const ServerState& state, const QString& id);
// The student record of a signed-in student user, or none.
std::optional<QJsonObject> studentOfUser(const ServerState& state, const QJsonObject& user);
// Moves a student to a step: the stats, the red list and the ratings follow.
// False when there is no such student.
bool moveStep(ServerState& state, const QString& studentId, qint64 step);
QString percentLabel(const QJsonObject& student);
QJsonObject redListRow(const QJsonObject& student);
Reply forbidden();
Reply badBody();
Reply notFound(const QString& message);
bool hasRole(const QJsonObject& user, const char* role);
}  // namespace demo
