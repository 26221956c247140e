// Demo data of one branch for the progress, journal, rating and notification
// routes: a teacher with an approval queue, a mentor with students, notes and
// talks, a team-lead student, notifications over several days, journals, a red
// list and ratings. Kept apart from the loaded demo file and rebuilt on reset.
#pragma once

#include "server_state.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <optional>

struct ProgressDemo {
    QJsonArray students;       // {id, userId?, fullName, currentStep, percent, status, mentorId, teacherId, teamLeadId, ...}
    QJsonArray queue;          // the teacher's approval queue rows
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
// The student record of a signed-in student user, or none.
std::optional<QJsonObject> studentOfUser(ProgressDemo& d, const QJsonObject& user);
std::optional<QJsonObject> studentById(ProgressDemo& d, const QString& id);
void putStudent(ProgressDemo& d, const QJsonObject& student);
QString percentLabel(const QJsonObject& student);
QJsonObject redListRow(const QJsonObject& student);
Reply forbidden();
Reply badBody();
Reply notFound(const QString& message);
bool hasRole(const QJsonObject& user, const char* role);
}  // namespace demo
