#include "routes/progress_demo.h"

#include <QDateTime>
#include <QTimeZone>
#include <memory>

namespace demo {

QDate tashkentToday() { return QDateTime::currentDateTimeUtc().addSecs(5 * 3600).date(); }

QString dateText(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

std::optional<QDate> parseDate(const QString& text) {
    const QDate d = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid()) return std::nullopt;
    return d;
}

std::optional<QJsonObject> studentById(ProgressDemo& d, const QString& id) {
    for (const QJsonValue& v : d.students)
        if (v.toObject().value("id").toString() == id) return v.toObject();
    return std::nullopt;
}

std::optional<QJsonObject> studentOfUser(ProgressDemo& d, const QJsonObject& user) {
    if (user.value("role").toString() != QLatin1String("STUDENT")) return std::nullopt;
    for (const QJsonValue& v : d.students)
        if (v.toObject().value("userId").toString() == user.value("id").toString()) return v.toObject();
    return std::nullopt;
}

void putStudent(ProgressDemo& d, const QJsonObject& student) {
    for (qsizetype i = 0; i < d.students.size(); ++i)
        if (d.students[i].toObject().value("id") == student.value("id")) {
            d.students[i] = student;
            return;
        }
}

QString percentLabel(const QJsonObject& s) { return s.value("percent").toString() + QStringLiteral("%"); }

QJsonObject redListRow(const QJsonObject& s) {
    const qint64 step = s.value("currentStep").toInteger();
    const qint64 days = s.value("daysSinceEnroll").toInteger();
    return QJsonObject{
        {"studentId", s.value("id")},
        {"fullName", s.value("fullName")},
        {"percent", s.value("percent")},
        {"summaryLabel", QStringLiteral("%1-qadam · %2 kun").arg(step).arg(days)},
        {"formulaLabel", QStringLiteral("%1 qadam × 100 / %2 kun").arg(step).arg(days)},
        {"status", s.value("status")},
    };
}

Reply forbidden() { return Reply::error(403, QStringLiteral("Bu amal uchun ruxsat yo'q")); }
Reply badBody() { return Reply::error(400, QStringLiteral("So'rov tanasi noto'g'ri")); }
Reply notFound(const QString& message) { return Reply::error(404, message); }
bool hasRole(const QJsonObject& user, const char* role) { return user.value("role").toString() == QLatin1String(role); }

}  // namespace demo

namespace {

QJsonObject student(const char* id, const char* userId, const char* fullName, const char* branchId, qint64 step,
                    const char* percent, const char* status, qint64 days, const char* teamLeadId) {
    const QString st = QString::fromUtf8(status);
    QJsonObject s{{"id", id},
                  {"fullName", QString::fromUtf8(fullName)},
                  {"branchId", branchId},
                  {"currentStep", step},
                  {"approvedSteps", step - 1},
                  {"percent", percent},
                  {"status", st},
                  {"isRedList", st == "QIZIL_ROYXAT" || st == "BLOKLANGAN"},
                  {"daysSinceEnroll", days},
                  {"mentorId", "u-mentor"},
                  {"teacherId", "u-teacher"}};
    if (userId) s.insert("userId", userId);
    if (teamLeadId) s.insert("teamLeadId", teamLeadId);
    return s;
}

QJsonObject entry(ProgressDemo& d, qint64 hour, const QString& text, bool done) {
    return QJsonObject{{"id", QStringLiteral("j-%1").arg(d.nextId++)}, {"hour", hour}, {"text", text}, {"isDone", done}};
}

QJsonObject note(const QString& id, const QString& day, const QString& title, const QString& body, const char* time,
                 bool read, const char* tone, const char* icon) {
    QJsonObject n{{"id", id},        {"userId", "u-student"}, {"day", day},     {"title", title},
                  {"timeLabel", time}, {"isRead", read},      {"tone", tone},   {"icon", QString::fromUtf8(icon)}};
    if (!body.isEmpty()) n.insert("body", body);
    return n;
}

void fill(ProgressDemo& d) {
    d = ProgressDemo{};
    d.students = QJsonArray{
        student("s-1", "u-student", "O'quvchi Demo", "b-chilonzor", 23, "62.5", "OCHIQ", 106, nullptr),
        student("s-2", nullptr, "Aziz Karimov", "b-chilonzor", 14, "38.0", "QIZIL_ROYXAT", 98, "s-1"),
        student("s-3", nullptr, "Dilnoza Rahimova", "b-chilonzor", 30, "71.2", "EXAM_TALAB", 104, "s-1"),
        student("s-4", nullptr, "Jasur Toshmatov", "b-chilonzor", 8, "21.4", "QIZIL_ROYXAT", 90, nullptr),
        student("s-5", nullptr, "Madina Yusupova", "b-chilonzor", 19, "55.0", "EXAM_QULFI", 87, nullptr),
        student("s-6", nullptr, "Sardor Aliyev", "b-chilonzor", 11, "29.9", "BLOKLANGAN", 95, nullptr),
        student("n-1", nullptr, "Kamola Ergasheva", "b-yunusobod", 41, "88.4", "OCHIQ", 112, nullptr),
        student("n-2", nullptr, "Bekzod Nurmatov", "b-yunusobod", 36, "80.1", "OCHIQ", 109, nullptr),
        student("n-3", nullptr, "Shahzoda Qodirova", "b-yunusobod", 33, "76.0", "OCHIQ", 101, nullptr),
    };
    auto queueRow = [](const char* id, const char* name, qint64 step, bool videoReady, bool examTalab, bool dimmed) {
        return QJsonObject{{"studentId", id},
                           {"fullName", QString::fromUtf8(name)},
                           {"stepId", step},
                           {"stepLabel", QStringLiteral("%1-qadam").arg(step)},
                           {"video", QJsonObject{{"label", videoReady ? "5/5" : "3/5"}, {"isReady", videoReady}, {"watchCount", videoReady ? 5 : 3}}},
                           {"examTalab", examTalab},
                           {"done", false},
                           {"dimmed", dimmed},
                           {"status", examTalab ? "EXAM_TALAB" : "OCHIQ"}};
    };
    d.queue = QJsonArray{queueRow("s-2", "Aziz Karimov", 14, true, false, false),
                         queueRow("s-3", "Dilnoza Rahimova", 30, true, true, false),
                         queueRow("s-5", "Madina Yusupova", 19, false, false, true)};
    d.teamLeadReady = QJsonObject{{"s-2", true}, {"s-3", false}};

    const QDate today = demo::tashkentToday();
    const QString t = demo::dateText(today);
    const QString y = demo::dateText(today.addDays(-1));
    d.journals = QJsonObject{
        {"s-1", QJsonObject{{t, QJsonArray{entry(d, 7, "So'z kartalarini takrorladim", true),
                                           entry(d, 9, "Video darsni ko'rdim", false)}},
                            {y, QJsonArray{entry(d, 8, "Mashq qildim", true), entry(d, 10, "Lug'at yodladim", true),
                                           entry(d, 14, "Imtihonga tayyorlandim", false)}}}},
        {"s-2", QJsonObject{{t, QJsonArray{entry(d, 8, "Darsni boshladim", false)}}}},
        {"s-3", QJsonObject{{y, QJsonArray{entry(d, 11, "Video ko'rdim", true)}}}},
    };
    d.notes = QJsonObject{{QStringLiteral("s-1|") + y,
                           QJsonObject{{"id", "note-1"}, {"text", "Kecha yaxshi ishladingiz, davom eting"}, {"mentorName", "Mentor Demo"}}}};
    d.talks = QJsonObject{{"s-2", QJsonArray{QJsonObject{{"id", "t-1"}, {"date", y}, {"dateLabel", y}, {"isDone", true},
                                                         {"mentorName", "Mentor Demo"}, {"note", "Jadval tuzdik"}},
                                             QJsonObject{{"id", "t-2"}, {"date", demo::dateText(today.addDays(-5))},
                                                         {"dateLabel", demo::dateText(today.addDays(-5))}, {"isDone", false},
                                                         {"mentorName", "Mentor Demo"}}}}};
    d.talkedToday = QJsonObject{{"s-4", true}};
    d.notifications = QJsonArray{
        note("n-101", t, "14-qadam tasdiqlandi", "Ustoz qadamingizni tasdiqladi", "09:12", false, "pass", "✓"),
        note("n-102", t, "Imtihon vaqti", "20-qadam imtihoni sizni kutmoqda", "08:40", false, "accent", "★"),
        note("n-103", y, "Imtihon o'tmadi", "", "17:05", true, "fail", "✕"),
        note("n-104", y, "Mentor izohi", "Kecha yaxshi ishladingiz", "16:30", false, "primary", ""),
        note("n-105", demo::dateText(today.addDays(-3)), "Yangi video dars", "", "11:00", true, "primary", "▶"),
    };
}

}  // namespace

ProgressDemo& progressDemo(ServerState& state) {
    static ProgressDemo* held = nullptr;
    if (!held) {
        held = new ProgressDemo;
        fill(*held);
        state.onReset([] { fill(*held); });
    }
    return *held;
}
