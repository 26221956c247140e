// The local server's demo organisation over real HTTP: every route that shows
// a student tells the same story about them, and an action done through one
// route shows on every other route that reads it.
#include "local_server.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QEventLoop>
#include <QHash>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The one server that the tests here share. main creates and starts it before RUN_ALL_TESTS and
// deletes it afterwards, and the fixture uses the pointer without a null check, so nothing may
// touch it before main has set it. State put into it by one test stays until reset() is called,
// which SetUp does before each test.
LocalServer* gServer = nullptr;

// What one HTTP call gave back. status stays 0 when no HTTP status arrived, for instance on a
// refused connection, so it can't be mistaken for a real code. body holds an object or an array;
// object() on an array gives an empty object.
struct Answer {
    int status = 0;
    QJsonValue body;
    QJsonObject object() const { return body.toObject(); }
    // A missing "items" gives an empty array, so a loop over it runs no checks at all. Where
    // presence matters, the tests check a size, a total or a flag as well.
    QJsonArray items() const { return body.toObject().value("items").toArray(); }
};

class DemoOrgTest : public ::testing::Test {
public:
    void SetUp() override { gServer->reset(); }

    // Sends one request and waits for the answer, which makes the asynchronous network class
    // usable in straight-line test code. It judges nothing itself: a 400 or 403 comes back in
    // status, so tests that expect a refusal use this instead of get().
    Answer call(const QByteArray& method, const QString& path, const QString& token = {},
                const QJsonObject& body = {}) {
        // The path is appended as it stands, query string included, so it has to begin with a
        // slash and carry values that are already fit for a URL.
        QNetworkRequest req(QUrl(gServer->apiBase() + path));
        req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        if (!token.isEmpty()) req.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        // A GET goes out with no body. Other methods send at least "{}", because an empty
        // QJsonObject still serialises to an object; the password reset below relies on that
        // default.
        const QByteArray payload = method == "GET" ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact);
        QNetworkReply* reply = net_.sendCustomRequest(req, method, payload);
        // finished is delivered through this thread's event loop, so connecting before exec()
        // can't miss it. The local loop also needs the QCoreApplication that main creates first.
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        Answer a;
        a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QJsonDocument doc = QJsonDocument::fromJson(reply->readAll());
        // If the reply isn't JSON, fromJson gives a null document and the body becomes an empty
        // array. Lookups then yield empty strings and zeros instead of crashing, and the caller's
        // expectations fail on those.
        a.body = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
        // The caller owns a reply from QNetworkAccessManager. It is released only after the status
        // and body have been read out of it.
        reply->deleteLater();
        return a;
    }
    // For reads that must succeed. It uses EXPECT because an ASSERT macro needs a function
    // returning void; after a bad status the failure is recorded with the path and the body's
    // object, and the caller carries on with whatever object came back.
    QJsonObject get(const QString& path, const QString& token) {
        const Answer a = call("GET", path, token);
        EXPECT_EQ(a.status, 200) << path.toStdString() << " " << QJsonDocument(a.object()).toJson().toStdString();
        return a.object();
    }
    // A session token; empty when the sign-in was refused.
    QString signIn(const QString& phone, const QString& password) {
        // No token is passed, so the request goes out without an Authorization header. A refusal
        // has no accessToken to read, which turns into the empty string that callers test for.
        return call("POST", "/auth/login", {}, QJsonObject{{"phone", phone}, {"password", password}})
            .object()
            .value("accessToken")
            .toString();
    }
    // Each helper signs in again at every call and keeps no token, so nothing from before a reset
    // is reused. The phone in student() belongs to s-1, which is why tests that change s-1 read
    // the result back through student().
    QString superAdmin() { return signIn("+998900000001", "super123"); }
    QString branchAdmin() { return signIn("+998900000002", "admin123"); }
    QString teacher() { return signIn("+998900000003", "teacher123"); }
    QString mentor() { return signIn("+998900000004", "mentor123"); }
    QString student() { return signIn("+998900000005", "student123"); }

    // Every student of the network, by id, as the super admin's list gives them.
    QHash<QString, QJsonObject> everyone(const QString& token) {
        // Keyed by id, so a student repeated on two pages counts once in the size.
        QHash<QString, QJsonObject> out;
        // Collects page after page until the hash holds as many students as the server's total.
        // With 55 students and 100 to a page, the first page already satisfies 55 >= 55 and the
        // loop ends there. An empty page also ends it, so a failed request or a total that is
        // never reached can't loop for ever.
        for (int page = 1;; ++page) {
            const QJsonObject p = get(QStringLiteral("/students?pageSize=100&page=%1").arg(page), token);
            for (const QJsonValue& v : p.value("items").toArray()) out.insert(v["id"].toString(), v.toObject());
            if (p.value("items").toArray().isEmpty() || out.size() >= p.value("total").toInt()) break;
        }
        return out;
    }
    // The calendar date at UTC+5, whatever time zone the test machine is in. At 20:30 UTC on the
    // 31st the shifted clock reads 01:30, so this gives the 1st. The periods and dates sent in
    // requests are built from it.
    static QDate today() { return QDateTime::currentDateTimeUtc().addSecs(5 * 3600).date(); }

    // googletest builds a fresh fixture for each test, so each test has its own manager, while the
    // server behind it is shared.
    QNetworkAccessManager net_;
};

// Reads the nested "stats" object, as rows of /students have it. Rows of /journal/students and the
// progress page carry currentStep at the top level, so this would return 0 for them.
qint64 stepOf(const QJsonObject& row) { return row.value("stats")["currentStep"].toInteger(); }
QString statusOf(const QJsonObject& row) { return row.value("stats")["status"].toString(); }
// The multiple of ten at or above the step. Step 12 gives 11 / 10 + 1 = 2, so 20; step 20 gives 19
// / 10 + 1 = 2, so also 20; step 21 gives 30. Taking one off first is what keeps a step of exactly
// 20 at its own checkpoint.
qint64 nextCheckpoint(qint64 step) { return ((step - 1) / 10 + 1) * 10; }

// Takes the super admin's list as the reference and compares the other routes with it, role by
// role: the students themselves, the branch admins, teachers, mentors, the rating and the exam
// station. A route that works out a name, step or status differently shows up as a mismatch with
// that list.
TEST_F(DemoOrgTest, EveryRouteTellsTheSameStoryOfEveryStudent) {
    const QHash<QString, QJsonObject> all = everyone(superAdmin());
    // 55 is the sum of the two branches checked further down, 40 and 15. It is an ASSERT because
    // the rest looks students up in this hash, and an unknown id there yields an empty object.
    ASSERT_EQ(all.size(), 55);

    // Each student signs in and sees themselves as the staff lists show them.
    int signedIn = 0;
    // QHash gives its values in no fixed order, so the trace with the id is what tells which
    // student a failure belongs to.
    for (const QJsonObject& s : all) {
        const QString id = s.value("id").toString();
        SCOPED_TRACE(id.toStdString());
        const QString token = signIn(s.value("phone").toString(), "student123");
        // Without a token all the reads below would fail as well, so the test stops here with one
        // clear failure.
        ASSERT_FALSE(token.isEmpty());
        ++signedIn;
        const QJsonObject my = get("/progress/my", token);
        EXPECT_EQ(my.value("studentId").toString(), id);
        EXPECT_EQ(my.value("fullName").toString(), s.value("fullName").toString());
        EXPECT_EQ(my.value("currentStep").toInteger(), stepOf(s));
        EXPECT_EQ(my.value("stats")["status"].toString(), statusOf(s));
        // The percent is compared as text, so its formatting has to agree between routes too, not
        // just its value.
        EXPECT_EQ(my.value("stats")["percent"].toString(), s.value("stats")["percent"].toString());
        const QJsonObject current = get("/content/my-current", token);
        EXPECT_EQ(current.value("currentStep").toInteger(), stepOf(s));
        EXPECT_EQ(current.value("stats")["percent"].toString(), s.value("stats")["percent"].toString());
        // One phase list behind the progress page, the current-step page and the step itself.
        EXPECT_EQ(current.value("phase")["code"], my.value("phase")["code"]);
        // Compares the whole JSON value, so a difference in any entry, field or order of the path
        // fails.
        EXPECT_EQ(current.value("phasePath"), my.value("phasePath"));
        // The step may be absent from the page, and then there is nothing to compare. When
        // present, its "phase" is the bare code, while both pages carry a phase object with the
        // code inside.
        if (current.value("step").isObject()) {
            EXPECT_EQ(current.value("step")["phase"], my.value("phase")["code"]);
        }
        EXPECT_TRUE(my.value("phase")["isCurrent"].toBool());
        const QJsonObject pay = get("/payments/my", token);
        EXPECT_EQ(pay.value("isBlocked").toBool(), s.value("isBlocked").toBool());
        EXPECT_EQ(get("/auth/me", token).value("fullName").toString(), s.value("fullName").toString());
    }
    EXPECT_EQ(signedIn, 55);

    // The branch admins: lists, payments and red lists of their branch.
    const struct {
        const char* phone;
        const char* branchId;
        // Students in the branch. It is compared with the total of the student list and with the
        // number of payment rows, both read with a page size of 100 so that one page holds them
        // all.
        int count;
    } admins[] = {{"+998900000002", "b-chilonzor", 40}, {"+998900000012", "b-yunusobod", 15}};
    // Student id to paid flag, gathered from both branches' payment pages. The unpaid lists and
    // the students' own payment cards are checked against it later, so it must be filled first.
    QHash<QString, bool> paid;
    for (const auto& a : admins) {
        SCOPED_TRACE(a.branchId);
        const QString token = signIn(a.phone, "admin123");
        const QJsonObject list = get("/students?pageSize=100", token);
        EXPECT_EQ(list.value("total").toInt(), a.count);
        for (const QJsonValue& v : list.value("items").toArray()) {
            // value() returns a temporary; binding it to a const reference keeps it alive to the
            // end of the loop body. An id outside the reference list gives an empty object, so the
            // name comparison fails.
            const QJsonObject& truth = all.value(v["id"].toString());
            EXPECT_EQ(v["fullName"].toString(), truth.value("fullName").toString());
            EXPECT_EQ(stepOf(v.toObject()), stepOf(truth));
            EXPECT_EQ(v["branchId"].toString(), QLatin1String(a.branchId));
        }
        const QJsonObject payments = get("/payments?pageSize=100", token);
        EXPECT_EQ(payments.value("items").toArray().size(), a.count);
        for (const QJsonValue& v : payments.value("items").toArray()) {
            const QJsonObject& truth = all.value(v["studentId"].toString());
            EXPECT_EQ(v["fullName"].toString(), truth.value("fullName").toString());
            EXPECT_EQ(v["isBlocked"].toBool(), truth.value("isBlocked").toBool());
            paid.insert(v["studentId"].toString(), v["isPaid"].toBool());
        }
        // The default of true matters: a student on the unpaid list who was missing from the
        // payments page reads as paid, and the check fails instead of passing unnoticed.
        for (const QJsonValue& v : get("/payments/unpaid", token).value("items").toArray())
            EXPECT_FALSE(paid.value(v["studentId"].toString(), true)) << v["studentId"].toString().toStdString();
        int red = 0;
        for (const QJsonValue& v : get("/stats/red-list", token).value("items").toArray()) {
            const QJsonObject& truth = all.value(v["studentId"].toString());
            EXPECT_TRUE(truth.value("stats")["isRedList"].toBool());
            EXPECT_EQ(v["status"].toString(), statusOf(truth));
            EXPECT_EQ(v["fullName"].toString(), truth.value("fullName").toString());
            ++red;
        }
        // The loop above shows that whoever is listed is red in the reference. Counting the
        // branch's red students from the reference covers the other direction, a red student whom
        // the route leaves out.
        int expectedRed = 0;
        for (const QJsonObject& s : all)
            if (s.value("branchId") == QLatin1String(a.branchId) && s.value("stats")["isRedList"].toBool()) ++expectedRed;
        EXPECT_EQ(red, expectedRed);
    }
    // A student's own payment card agrees with the branch's payment page.
    for (const QJsonObject& s : all) {
        // Runs after both branches so that paid covers all 55 students; inside the branch loop,
        // the other branch's students would still be missing and would read as unpaid.
        const QString token = signIn(s.value("phone").toString(), "student123");
        EXPECT_EQ(get("/payments/my", token).value("isPaid").toBool(), paid.value(s.value("id").toString()))
            << s.value("id").toString().toStdString();
    }

    // The teachers' queues and the mentors' boards.
    for (const char* phone : {"+998900000003", "+998900000023"}) {
        // An empty queue passes this loop. The size of the demo teacher's queue is fixed in the
        // next test.
        const QString token = signIn(phone, "teacher123");
        for (const QJsonValue& v : get("/progress/queue", token).value("items").toArray()) {
            const QJsonObject& truth = all.value(v["studentId"].toString());
            EXPECT_EQ(v["fullName"].toString(), truth.value("fullName").toString());
            EXPECT_EQ(v["stepId"].toInteger(), stepOf(truth)) << "a waiting request is for the current step";
        }
    }
    for (const char* phone : {"+998900000004", "+998900000024", "+998900000014", "+998900000034"}) {
        const QString token = signIn(phone, "mentor123");
        // A refused mentor stops the test here, with the phone in the message, before the board
        // and red list are read.
        ASSERT_FALSE(token.isEmpty()) << phone;
        for (const QJsonValue& v : get("/journal/students", token).value("items").toArray()) {
            const QJsonObject& truth = all.value(v["studentId"].toString());
            EXPECT_EQ(v["fullName"].toString(), truth.value("fullName").toString());
            EXPECT_EQ(v["currentStep"].toInteger(), stepOf(truth));
            EXPECT_EQ(v["status"].toString(), statusOf(truth));
        }
        for (const QJsonValue& v : get("/mentor/red-list", token).value("items").toArray())
            EXPECT_TRUE(all.value(v["studentId"].toString()).value("stats")["isRedList"].toBool());
    }

    // The rating: the network's top, best percent first, and the station's list.
    const QJsonObject rating = get("/stats/rating?scope=network", student());
    // Higher than any percent the list should hold, so the first row passes. After that each row
    // may equal the one before it but not exceed it, which allows ties.
    double last = 1000;
    for (const QJsonValue& v : rating.value("items").toArray()) {
        const QJsonObject& truth = all.value(v["studentId"].toString());
        EXPECT_EQ(v["fullName"].toString(), truth.value("fullName").toString());
        // The label is the reference's percent text with a "%" added, so "14.29" has to appear as
        // "14.29%".
        EXPECT_EQ(v["percentLabel"].toString(), truth.value("stats")["percent"].toString() + "%");
        const double p = truth.value("stats")["percent"].toString().toDouble();
        EXPECT_LE(p, last);
        last = p;
    }
    for (const QJsonValue& v : get("/exams/waiting", signIn("+998900000006", "station123")).value("items").toArray()) {
        const QJsonObject& truth = all.value(v["studentId"].toString());
        EXPECT_EQ(v["fullName"].toString(), truth.value("fullName").toString());
        // The checkpoint follows from the reference step: a student on step 12 or 19 waits for 20,
        // and one already on 30 waits for 30.
        EXPECT_EQ(v["checkpoint"].toInteger(), nextCheckpoint(stepOf(truth)));
    }
}

// Fixes the concrete demo values that the other tests build on. If the demo data changes on
// purpose, the action rows below need a look too: approving step 14 for s-2, for example, expects
// 15 because s-2 starts on 14 here.
TEST_F(DemoOrgTest, TheDemoFactsTheWorkspacesRelyOn) {
    const QHash<QString, QJsonObject> all = everyone(superAdmin());
    const struct {
        const char* id;
        const char* name;
        qint64 step;
        const char* status;
    } facts[] = {
        {"s-1", "O'quvchi Demo", 12, "OCHIQ"},          {"s-2", "Aziz Karimov", 14, "QIZIL_ROYXAT"},
        {"s-3", "Dilnoza Rahimova", 30, "EXAM_TALAB"},  {"s-4", "Jasur Toshmatov", 8, "QIZIL_ROYXAT"},
        {"s-5", "Madina Yusupova", 19, "EXAM_QULFI"},   {"s-6", "Sardor Aliyev", 11, "BLOKLANGAN"},
        {"s-7", "Aziza Karimova", 20, "OCHIQ"},         {"s-8", "Bekzod Rahimov", 12, "BLOKLANGAN"},
        {"n-1", "Kamola Ergasheva", 41, "OCHIQ"},
    };
    for (const auto& f : facts) {
        SCOPED_TRACE(f.id);
        const QJsonObject s = all.value(f.id);
        // The names are UTF-8 literals, so they are decoded explicitly. An id that is missing
        // gives an empty object and fails on the name, the step and the status.
        EXPECT_EQ(s.value("fullName").toString(), QString::fromUtf8(f.name));
        EXPECT_EQ(stepOf(s), f.step);
        EXPECT_EQ(statusOf(s), f.status);
    }
    const QJsonObject queue = get("/progress/queue", teacher());
    // The size is checked before first() is read in the next line, and the order counts too: s-2
    // has to head the queue.
    EXPECT_EQ(queue.value("items").toArray().size(), 3);
    EXPECT_EQ(queue.value("items").toArray().first()["fullName"].toString(), "Aziz Karimov");
    EXPECT_EQ(get("/mentor/red-list", mentor()).value("items").toArray().size(), 3);
    const QJsonObject waiting = get("/exams/waiting", signIn("+998900000006", "station123"));
    EXPECT_EQ(waiting.value("ready").toInt(), 2);
    EXPECT_EQ(get("/progress/team-lead", student()).value("total").toInt(), 2);
    // A team lead whose session carries no team-lead flag.
    const QJsonObject dilnoza = call("POST", "/auth/login", {}, {{"phone", "+998900000015"}, {"password", "student123"}}).object();
    // The same person is described in two places: the user in the sign-in answer says false, the
    // student record in /auth/me says true. Signing in through call() instead of signIn() is what
    // gives access to the user object.
    EXPECT_FALSE(dilnoza.value("user")["isTeamLead"].toBool());
    EXPECT_TRUE(get("/auth/me", dilnoza.value("accessToken").toString()).value("student")["isTeamLead"].toBool());
}

// ---------------------------------------------------------------- actions

struct ActionRow {
    // Shown through SCOPED_TRACE, so a failure deep inside a lambda still says which action it
    // belongs to.
    const char* name;
    // Performs the action and checks that the server accepted it. The fixture comes in as a
    // parameter, so lambdas that capture nothing can still use call(), get() and the sign-in
    // helpers.
    std::function<void(DemoOrgTest&)> act;
    // Reads the effect back through other routes. It runs straight after act on the same server
    // state, with no reset in between.
    std::function<void(DemoOrgTest&)> check;
};

TEST_F(DemoOrgTest, ActionsShowOnEveryRouteThatReadsThem) {
    const QString thisMonth = QStringLiteral("year=%1&month=%2").arg(today().year()).arg(today().month());
    // Filled by one row's act and read by its check, so they live outside the table and are
    // captured by reference. They must stay declared before rows, since the lambdas refer to them
    // for as long as the table exists.
    double income = 0, networkIncome = 0;
    QString temporary;
    const ActionRow rows[] = {
        {"an approval moves the step everywhere",
         [](DemoOrgTest& t) {
             DemoOrgTest& d = t;
             // The stepId is the one s-2 is on, 14; the approval moves the student to 15, which
             // the check looks for on each route.
             EXPECT_EQ(d.call("POST", "/progress/approve", d.teacher(), {{"studentId", "s-2"}, {"stepId", 14}}).status, 200);
         },
         [](DemoOrgTest& t) {
             DemoOrgTest& d = t;
             const QString aziz = d.signIn("+998901112233", "student123");
             EXPECT_EQ(d.get("/progress/my", aziz).value("currentStep").toInteger(), 15);
             EXPECT_EQ(d.get("/content/my-current", aziz).value("currentStep").toInteger(), 15);
             EXPECT_EQ(d.get("/progress/my", aziz).value("stats")["percent"].toString(), "14.29");
             for (const QJsonValue& v : d.get("/students?pageSize=100", d.branchAdmin()).value("items").toArray())
                 if (v["id"] == "s-2") {
                     EXPECT_EQ(stepOf(v.toObject()), 15);
                 }
             for (const QJsonValue& v : d.get("/journal/students", d.mentor()).value("items").toArray())
                 if (v["studentId"] == "s-2") {
                     EXPECT_EQ(v["currentStep"].toInteger(), 15);
                 }
             // Looks at s-2's row only if the list still has one. The step is part of a ready-made
             // label here, so the check is on how the text begins.
             for (const QJsonValue& v : d.get("/stats/red-list", d.branchAdmin()).value("items").toArray())
                 if (v["studentId"] == "s-2") {
                     EXPECT_TRUE(v["summaryLabel"].toString().startsWith("15-qadam"));
                 }
             for (const QJsonValue& v : d.get("/progress/team-lead", d.student()).value("items").toArray())
                 if (v["studentId"] == "s-2") {
                     EXPECT_EQ(v["stepId"].toInteger(), 15);
                 }
         }},
        {"a moved ladder step reaches the student and the station",
         [](DemoOrgTest&) {
             // Goes through the server's test control instead of a user route, so the step can
             // jump from 12 to 21 without approvals or exams.
             gServer->control("POST", "/ladder", {{"studentId", "s-1"}, {"currentStep", 21}});
         },
         [](DemoOrgTest& t) {
             DemoOrgTest& d = t;
             EXPECT_EQ(d.get("/content/my-current", d.student()).value("currentStep").toInteger(), 21);
             EXPECT_EQ(d.get("/progress/my", d.student()).value("currentStep").toInteger(), 21);
             for (const QJsonValue& v : d.get("/exams/waiting", d.signIn("+998900000006", "station123")).value("items").toArray())
                 if (v["studentId"] == "s-1") {
                     // Moving from 12 to 21 crosses a checkpoint, so the expected value changes
                     // from 20 to 30: (21 - 1) / 10 + 1 = 3, times 10.
                     EXPECT_EQ(v["checkpoint"].toInteger(), 30);
                 }
         }},
        {"a payment changes the student's card and the branch and network figures",
         [&](DemoOrgTest& t) {
             DemoOrgTest& d = t;
             // Both figures are read before the payment is posted. The check then looks at the
             // growth, so it doesn't depend on how much income the demo data starts with.
             income = d.get("/stats/overview", d.branchAdmin()).value("finance")["income"].toString().toDouble();
             networkIncome = d.get("/finance/network", d.superAdmin()).value("income").toString().toDouble();
             // The request names a student, a period and a method but no amount. The 450000 that
             // the check adds to both figures is therefore the server's own price for the month.
             const Answer a = d.call("POST", "/payments", d.branchAdmin(),
                                     {{"studentId", "s-7"}, {"periodYear", today().year()},
                                      {"periodMonth", today().month()}, {"method", "CASH"}});
             EXPECT_EQ(a.status, 201);
         },
         [&](DemoOrgTest& t) {
             DemoOrgTest& d = t;
             EXPECT_TRUE(d.get("/payments/my", d.signIn("+998901112288", "student123")).value("isPaid").toBool());
             // Asks for the same year and month as the payment's period, so the row found is the
             // one the payment changed.
             for (const QJsonValue& v : d.get("/payments?pageSize=100&" + thisMonth, d.branchAdmin()).value("items").toArray())
                 if (v["studentId"] == "s-7") {
                     EXPECT_EQ(v["methodLabel"].toString(), "Naqd");
                 }
             for (const QJsonValue& v : d.get("/payments/unpaid", d.branchAdmin()).value("items").toArray())
                 EXPECT_NE(v["studentId"].toString(), "s-7");
             EXPECT_DOUBLE_EQ(d.get("/stats/overview", d.branchAdmin()).value("finance")["income"].toString().toDouble(),
                              income + 450000);
             EXPECT_DOUBLE_EQ(d.get("/finance/network", d.superAdmin()).value("income").toString().toDouble(),
                              networkIncome + 450000);
         }},
        {"an enrolled student can sign in and is listed",
         [](DemoOrgTest& t) {
             DemoOrgTest& d = t;
             // The mentorId is what should put the new student on the board that mentor() reads.
             // The branch then has 40 + 1 = 41 students, and a new student starts on step 1.
             const Answer a = d.call("POST", "/students", d.branchAdmin(),
                                     {{"fullName", "Yangi O'quvchi"}, {"phone", "+998909990001"}, {"grade", 7},
                                      {"enrolledAt", today().toString(Qt::ISODate)}, {"password", "yangiparol1"},
                                      {"teacherId", "u-teacher"}, {"mentorId", "u-mentor"}});
             EXPECT_EQ(a.status, 201);
         },
         [](DemoOrgTest& t) {
             DemoOrgTest& d = t;
             const QString token = d.signIn("+998909990001", "yangiparol1");
             // Inside a lambda, ASSERT leaves only the lambda. The remaining rows still run, each
             // after its own reset.
             ASSERT_FALSE(token.isEmpty());
             EXPECT_EQ(d.get("/progress/my", token).value("currentStep").toInteger(), 1);
             EXPECT_EQ(d.get("/content/my-current", token).value("currentStep").toInteger(), 1);
             EXPECT_EQ(d.get("/students?pageSize=100", d.branchAdmin()).value("total").toInt(), 41);
             // Presence itself is the point here, so the search result is kept and checked after
             // the loop; a check inside the loop would pass on an empty board.
             bool listed = false;
             for (const QJsonValue& v : d.get("/journal/students", d.mentor()).value("items").toArray())
                 listed = listed || v["fullName"] == "Yangi O'quvchi";
             EXPECT_TRUE(listed) << "the mentor's board";
         }},
        {"a staff account signs in, a password reset changes its password",
         [&](DemoOrgTest& t) {
             DemoOrgTest& d = t;
             const Answer a = d.call("POST", "/users", d.branchAdmin(),
                                     {{"fullName", "Yangi Ustoz"}, {"phone", "+998909990002"}, {"role", "TEACHER"},
                                      {"password", "ustozparol1"}});
             ASSERT_EQ(a.status, 201);
             // Signing in before the reset proves that the first password worked, so its refusal
             // in the check can be put down to the reset.
             EXPECT_FALSE(d.signIn("+998909990002", "ustozparol1").isEmpty());
             const Answer reset = d.call("POST", "/users/" + a.object().value("id").toString() + "/reset-password",
                                         d.branchAdmin());
             ASSERT_EQ(reset.status, 200);
             // The server makes up the new password, so it has to be carried over to the check. If
             // an ASSERT above ends act early, this stays empty and the check still runs.
             temporary = reset.object().value("temporaryPassword").toString();
         },
         [&](DemoOrgTest& t) {
             DemoOrgTest& d = t;
             EXPECT_TRUE(d.signIn("+998909990002", "ustozparol1").isEmpty()) << "the old password still works";
             EXPECT_FALSE(d.signIn("+998909990002", temporary).isEmpty());
         }},
        {"a step the super admin publishes is what the student gets",
         [](DemoOrgTest& t) {
             DemoOrgTest& d = t;
             // Step 12 is the step s-1 is on after a reset, so what is written here has to appear
             // on that student's current-step page without moving anyone.
             const QJsonObject step{{"kind", "LESSON"}, {"title", "Yangi dars"}, {"isPublished", true},
                                    {"vocabulary", QJsonArray{QJsonObject{{"kind", "WORD"}, {"en", "river"}, {"uz", "daryo"}},
                                                              QJsonObject{{"kind", "WORD"}, {"en", "bridge"}, {"uz", "ko'prik"}}}},
                                    {"videos", QJsonArray{QJsonObject{{"title", "Daryo"}, {"url", "https://media.zarvek.uz/v/x.mp4"},
                                                                      {"durationSec", 95}}}}};
             EXPECT_EQ(d.call("PUT", "/content/steps/12", d.superAdmin(), step).status, 200);
         },
         [](DemoOrgTest& t) {
             DemoOrgTest& d = t;
             const QJsonObject page = d.get("/content/my-current", d.student());
             EXPECT_EQ(page.value("step")["title"].toString(), "Yangi dars");
             EXPECT_EQ(page.value("step")["vocabulary"].toArray().size(), 2);
             EXPECT_EQ(page.value("step")["vocabulary"][0]["en"].toString(), "river");
             EXPECT_EQ(page.value("step")["videos"][0]["durationSec"].toInt(), 95);
             EXPECT_EQ(d.get("/content/steps/12", d.student()).value("step")["title"].toString(), "Yangi dars");
             // The practice set follows the step's new vocabulary: two words were written, and two
             // questions are expected.
             EXPECT_EQ(d.get("/exams/practice?stepId=12", d.student()).value("total").toInt(), 2);
         }},
        {"a journal entry reaches the mentor's board",
         [](DemoOrgTest& t) {
             DemoOrgTest& d = t;
             // Sets the hour before posting, so the entry falls in the 12:00 slot whatever time
             // the test runs. The check reads that slot back by its label.
             gServer->control("POST", "/clock", {{"hour", 12}});
             EXPECT_EQ(d.call("POST", "/journal", d.student(), {{"text", "Yangi so'zlarni yodladim"}}).status, 200);
         },
         [](DemoOrgTest& t) {
             DemoOrgTest& d = t;
             for (const QJsonValue& v : d.get("/journal/students", d.mentor()).value("items").toArray())
                 if (v["studentId"] == "s-1") {
                     EXPECT_EQ(v["quote"].toString(), "Yangi so'zlarni yodladim");
                     // This is the count with the new entry included. The row posts just one, so
                     // the figure also depends on the entries in the demo data.
                     EXPECT_EQ(v["count"].toInt(), 3);
                 }
             const QJsonObject day = d.get("/journal", d.student());
             EXPECT_TRUE(day.value("currentHourFilled").toBool());
             EXPECT_EQ(day.value("currentHourLabel").toString(), "12:00");
         }},
        {"a mentor's note reaches the student's journal",
         [](DemoOrgTest& t) {
             DemoOrgTest& d = t;
             // The note belongs to a student and a date. It is written for today() because the
             // check opens the journal without a date.
             EXPECT_EQ(d.call("PUT", "/journal/note", d.mentor(),
                              {{"studentId", "s-1"}, {"logDate", today().toString(Qt::ISODate)}, {"text", "Barakalla"}})
                           .status,
                       200);
         },
         [](DemoOrgTest& t) {
             DemoOrgTest& d = t;
             EXPECT_EQ(d.get("/journal", d.student()).value("mentorNote")["text"].toString(), "Barakalla");
         }},
        {"a block shows wherever the student's state is read",
         [](DemoOrgTest& t) {
             EXPECT_EQ(t.call("PATCH", "/students/s-7/block", t.branchAdmin(), {{"reason", "To'lov yo'q"}}).status, 200);
         },
         [](DemoOrgTest& t) {
             // A blocked student can still sign in, and the reads below expect 200. The block
             // shows as data in the answers, not as a refusal.
             const QString aziza = t.signIn("+998901112288", "student123");
             EXPECT_EQ(t.get("/progress/my", aziza).value("stats")["status"].toString(), "BLOKLANGAN");
             EXPECT_TRUE(t.get("/payments/my", aziza).value("isBlocked").toBool());
             EXPECT_EQ(t.get("/payments/my", aziza).value("blockReason").toString(), "To'lov yo'q");
             for (const QJsonValue& v : t.get("/journal/students", t.mentor()).value("items").toArray())
                 if (v["studentId"] == "s-7") {
                     EXPECT_EQ(v["status"].toString(), "BLOKLANGAN");
                 }
             for (const QJsonValue& v : t.get("/payments?pageSize=100", t.branchAdmin()).value("items").toArray())
                 if (v["studentId"] == "s-7") {
                     // The payments page calls this field statusKind, while the mentor's board
                     // calls it status; the value has to be the same.
                     EXPECT_EQ(v["statusKind"].toString(), "BLOKLANGAN");
                 }
         }},
        {"a student who catches up leaves every red list",
         [](DemoOrgTest&) { gServer->control("POST", "/ladder", {{"studentId", "s-4"}, {"currentStep", 60}}); },
         [](DemoOrgTest& t) {
             // Whether s-4 appears in a list, used on both the mentor's and the branch's red list.
             // An empty list gives false.
             auto listed = [](const QJsonArray& items) {
                 for (const QJsonValue& v : items)
                     if (v["studentId"] == "s-4") return true;
                 return false;
             };
             EXPECT_FALSE(listed(t.get("/mentor/red-list", t.mentor()).value("items").toArray()));
             EXPECT_FALSE(listed(t.get("/stats/red-list", t.branchAdmin()).value("items").toArray()));
             const QString jasur = t.signIn("+998901112255", "student123");
             EXPECT_FALSE(t.get("/progress/my", jasur).value("stats")["isRedList"].toBool());
             // s-2 and s-4 both start with the red-list status; with s-4 moved to step 60, the
             // teacher's figure should be down to one.
             EXPECT_EQ(t.get("/progress/queue", t.teacher()).value("kpi")["qizilRoyxatda"].toInt(), 1) << "Aziz only";
         }},
    };
    for (const ActionRow& r : rows) {
        SCOPED_TRACE(r.name);
        // Gives each row fresh demo data, so rows don't depend on their order and can be added or
        // removed freely. The expected numbers, such as 41 students or step 15, hold only from
        // that starting point.
        gServer->reset();
        r.act(*this);
        r.check(*this);
    }
}

TEST_F(DemoOrgTest, MoneyCodesAreThePartsAndOthersAreRefused) {
    const QString admin = branchAdmin();
    // Counting from day 1 keeps the month arithmetic exact, since addMonths shortens a date such
    // as the 31st to fit a shorter month. It also carries December over into January of the next
    // year.
    const QDate next = QDate(today().year(), today().month(), 1).addMonths(1);
    // Rows here share one server state with no reset between them, so each payment row takes a
    // month of its own. Run in March, cash pays April, card May and transfer June; the refused
    // codes use up a month each as well.
    int month = 0;
    const struct {
        const char* name;
        const char* path;
        const char* key;
        const char* code;
        int status;
    } rows[] = {
        {"cash", "/payments", "method", "CASH", 201},       {"card", "/payments", "method", "CARD", 201},
        {"transfer", "/payments", "method", "TRANSFER", 201}, {"old cash", "/payments", "method", "NAQD", 400},
        {"lower case", "/payments", "method", "cash", 400},
        {"salary", "/expenses", "category", "SALARY", 201}, {"rent", "/expenses", "category", "RENT", 201},
        {"equipment", "/expenses", "category", "EQUIPMENT", 201}, {"utility", "/expenses", "category", "UTILITY", 201},
        {"other", "/expenses", "category", "OTHER", 201},   {"old rent", "/expenses", "category", "IJARA", 400},
    };
    for (const auto& r : rows) {
        QJsonObject body;
        if (QString(r.path) == "/payments") {
            const QDate m = next.addMonths(month++);
            body = {{"studentId", "s-7"}, {"periodYear", m.year()}, {"periodMonth", m.month()}, {"method", r.code}};
        } else {
            body = {{"category", r.code}, {"amount", "100000"}, {"spentAt", today().toString(Qt::ISODate)}};
            // A salary names the employee it is paid to. The other categories are sent without one
            // and are still expected to be accepted.
            if (QString(r.code) == "SALARY") body.insert("employeeId", "u-teacher");
        }
        const Answer a = call("POST", r.path, admin, body);
        EXPECT_EQ(a.status, r.status) << r.name;
        if (r.status == 400) {
            // On a 400 the message is an array of texts. Serialising the whole array lets one
            // search cover all its entries, wherever the list of allowed codes stands.
            const QString message = QJsonDocument(a.object().value("message").toArray()).toJson();
            EXPECT_TRUE(message.contains(QString(r.path) == "/payments" ? "CASH, CARD yoki TRANSFER" : "SALARY, RENT"))
                << r.name << ": " << message.toStdString();
        }
    }
    // The labels as the pages show them.
    const QJsonObject expenses = get("/expenses", admin);
    // A key the server leaves out reads as an empty string, so a missing category fails its
    // comparison below.
    QHash<QString, QString> labels;
    for (const QJsonValue& c : expenses.value("categories").toArray()) labels.insert(c["key"].toString(), c["label"].toString());
    EXPECT_EQ(labels.value("SALARY"), "Oylik");
    EXPECT_EQ(labels.value("RENT"), "Ijara");
    EXPECT_EQ(labels.value("EQUIPMENT"), "Jihoz");
    EXPECT_EQ(labels.value("UTILITY"), "Kommunal");
    EXPECT_EQ(labels.value("OTHER"), "Boshqa");
}

// The content a device downloads for offline use is the student's own: the
// steps it has unlocked, each as the content routes give it.
TEST_F(DemoOrgTest, OfflinePackagesCarryTheStudentsOwnSteps) {
    // A step of the manifest without its practice questions, and of the content route without its counters.
    auto bare = [](QJsonObject step, const char* drop) {
        // step was passed by value, so the caller's object keeps the field.
        step.remove(drop);
        return step;
    };
    // Compares one student's offline package with what the content routes give the same student,
    // step by step. current is the step the caller expects that student to be on. An ASSERT in
    // here ends just this call, so the next student is still checked.
    auto expectSameSteps = [&](const QString& token, const char* who, qint64 current) {
        SCOPED_TRACE(who);
        const QJsonObject page = get("/content/my-current", token);
        ASSERT_EQ(page.value("currentStep").toInteger(), current);
        const QJsonObject head = get("/offline/manifest", token);
        EXPECT_EQ(head.value("unlockedThrough").toInteger(), current);
        // With no range asked for, the package covers the last ten unlocked steps. Step 12 gives 3
        // to 12, step 41 gives 32 to 41, and step 1 is held at 1 instead of going down to -8.
        EXPECT_EQ(head.value("fromStep").toInteger(), std::max<qint64>(1, current - 9));
        EXPECT_EQ(head.value("toStep").toInteger(), current);
        // A chunk reaching past the current step stops at it.
        const QJsonObject chunk = get(QStringLiteral("/offline/manifest?fromStep=1&toStep=%1").arg(current + 5), token);
        const QJsonArray steps = chunk.value("steps").toArray();
        // Asking for 1 to 17 while on step 12 has to bring back 12 steps. The ASSERT also protects
        // the index arithmetic and the last() call below, which need the array to be that long.
        ASSERT_EQ(steps.size(), current);
        for (qint64 n = 1; n <= current; ++n) {
            // Steps count from 1 and the array from 0, so step n sits at n - 1. The id check below
            // confirms that the steps come in order without gaps.
            const QJsonObject offline = steps.at(n - 1).toObject();
            const QJsonObject online = get(QStringLiteral("/content/steps/%1").arg(n), token).value("step").toObject();
            EXPECT_EQ(offline.value("id").toInteger(), n);
            // Each side drops the one field that only it has, and all the rest is compared as a
            // whole. A field added to just one of the two routes will therefore fail here.
            EXPECT_EQ(bare(offline, "practiceQuestions"), bare(online, "homePrep")) << "step " << n;
            // Two practice questions for each word: two words give four, and a step without
            // vocabulary gives none.
            EXPECT_EQ(offline.value("practiceQuestions").toArray().size(), 2 * online.value("vocabulary").toArray().size())
                << "step " << n;
        }
        const QJsonObject mine = steps.last().toObject();
        EXPECT_EQ(mine.value("vocabulary"), page.value("step")["vocabulary"]);
        EXPECT_EQ(mine.value("videos"), page.value("step")["videos"]);
        EXPECT_EQ(mine.value("title"), page.value("step")["title"]);
        // One video and one audio file per step; the files are served.
        QHash<QString, int> kinds;
        QString video;
        for (const QJsonValue& a : chunk.value("assets").toArray()) {
            ++kinds[a["kind"].toString()];
            // Keeps the video address of the current step, to be downloaded below. It stays empty
            // if no such asset is listed, and the ASSERT then stops before an empty address is
            // requested.
            if (a["kind"] == "VIDEO" && a["stepId"].toInteger() == current) video = a["url"].toString();
        }
        EXPECT_EQ(kinds.value("VIDEO"), current);
        EXPECT_EQ(kinds.value("AUDIO"), current);
        ASSERT_FALSE(video.isEmpty());
        // The asset carries a full address and its body isn't JSON, so this bypasses call(), which
        // would put the API base in front and parse the reply. No token is sent.
        QNetworkReply* reply = net_.get(QNetworkRequest(QUrl(video)));
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        // An MP4 file starts with a four-byte box size followed by the box type "ftyp", so bytes 4
        // to 7 show that the body looks like a video and not an error page.
        EXPECT_EQ(reply->readAll().mid(4, 4), "ftyp");
        reply->deleteLater();
    };

    const struct {
        const char* name;
        const char* phone;
        qint64 step;
    } students[] = {
        {"the demo student", "+998900000005", 12},
        {"a student of the other branch", "+998901113311", 41},
        {"a student on the first step", "+998901113355", 1},
    };
    // The three cases cover the middle of the ladder, another branch with many steps, and step 1,
    // where the lower limit of the default range applies.
    for (const auto& s : students) expectSameSteps(signIn(s.phone, "student123"), s.name, s.step);

    // What changes the model changes the packages.
    EXPECT_EQ(call("POST", "/progress/approve", teacher(), {{"studentId", "s-2"}, {"stepId", 14}}).status, 200);
    // The approval moved s-2 from 14 to 15, so the default range should now be 6 to 15 and the
    // package should hold 15 steps.
    expectSameSteps(signIn("+998901112233", "student123"), "after an approval", 15);
    const QJsonObject authored{{"kind", "LESSON"}, {"title", "Yangi dars"}, {"isPublished", true},
                               {"vocabulary", QJsonArray{QJsonObject{{"kind", "WORD"}, {"en", "river"}, {"uz", "daryo"}}}},
                               {"videos", QJsonArray{}}};
    EXPECT_EQ(call("PUT", "/content/steps/12", superAdmin(), authored).status, 200);
    const QJsonObject head = get("/offline/manifest", student());
    // The default range of s-1 ends at its current step, 12, so the last entry is the step that
    // was just rewritten.
    const QJsonObject twelve = head.value("steps").toArray().last().toObject();
    EXPECT_EQ(twelve.value("title").toString(), "Yangi dars");
    EXPECT_EQ(twelve.value("vocabulary")[0]["en"].toString(), "river");

    // Staff have no packages; the test controls still set the window.
    EXPECT_EQ(call("GET", "/offline/manifest", teacher()).status, 403);
    // Sets the range by hand to 2 to 3, although s-1 is really on step 12. Both ends count, so two
    // steps are expected.
    gServer->control("POST", "/offline", {{"unlockedThrough", 3}, {"fromStep", 2}, {"toStep", 3}});
    const QJsonObject set = get("/offline/manifest", student());
    EXPECT_EQ(set.value("unlockedThrough").toInteger(), 3);
    EXPECT_EQ(set.value("fromStep").toInteger(), 2);
    EXPECT_EQ(set.value("steps").toArray().size(), 2);
}

// The server writes its day titles itself: literal texts, never the client's formatting.
TEST_F(DemoOrgTest, TheServerWritesItsOwnDayTitles) {
    // Fixes the server's date before anything is read, so the expected "Bugun" and "Kecha" hold on
    // whatever day the test runs.
    gServer->control("POST", "/clock", QJsonObject{{"at", "2026-12-17T10:00"}});
    const QString token = student();
    struct Row {
        const char* date;
        const char* title;
        const char* dayLabel;
    };
    // The rows are the fixed day itself, the day before, an older day in the same month and a day
    // in another month. Older days get an empty label, and the 7th shows that the title has no
    // leading zero.
    for (const Row& r : {Row{"2026-12-17", "17-dekabr 2026", "Bugun"}, Row{"2026-12-16", "16-dekabr 2026", "Kecha"},
                         Row{"2026-12-07", "7-dekabr 2026", ""}, Row{"2026-11-30", "30-noyabr 2026", ""}}) {
        const QJsonObject day = get(QStringLiteral("/journal?date=") + r.date, token);
        EXPECT_EQ(day.value("dateTitle").toString(), QString::fromUtf8(r.title)) << r.date;
        EXPECT_EQ(day.value("dayLabel").toString(), QString::fromUtf8(r.dayLabel)) << r.date;
    }
    // The server lives on for whichever test runs next, so this call, with no time in its body,
    // comes after the last check that needs the fixed date.
    gServer->control("POST", "/clock", QJsonObject{});
}

}  // namespace

int main(int argc, char** argv) {
    // Must exist before the event loops and network managers, which the fixture creates while the
    // tests run.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    gServer = new LocalServer;
    // If the server can't start, no test is run and the exit code of 1 marks the run as failed.
    if (!gServer->start()) {
        std::fprintf(stderr, "zarvek-server did not start\n");
        return 1;
    }
    // The result is kept so that the server can be deleted before main returns, while the
    // application object still exists.
    const int rc = RUN_ALL_TESTS();
    delete gServer;
    return rc;
}
