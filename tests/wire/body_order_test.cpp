// Every request body as the server receives it: the raw bytes of the request
// log, keys in the order each operation writes them. Each operation goes
// through the real program's path (controller, repository or offline service)
// and the real ApiClient against the local server.
#include "await_task.h"
#include "data_test_support.h"
#include "wire_support.h"

#include "core/admin_providers.h"
#include "core/admin_repository.h"
#include "core/api_client_provider.h"
#include "core/auth_controller.h"
#include "core/connectivity_service.h"
#include "core/content_repository.h"
#include "core/exam_repository.h"
#include "core/finance_providers.h"
#include "core/finance_repository.h"
#include "core/force_offline.h"
#include "core/journal_repository.h"
#include "core/offline_service.h"
#include "core/offline_service_provider.h"
#include "core/offline_store.h"
#include "core/offline_store_provider.h"
#include "core/org_providers.h"
#include "core/org_repository.h"
#include "core/progress_repository.h"
#include "state/state.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

namespace {

// Signs in for the three rows that start, answer and finish an exam; the practice rows go out as
// kStudent.
constexpr DemoUser kStation{"+998900000006", "station123"};

// One program's data side over the wire server: client, store, connectivity
// and the root container that hands out the repositories.
struct World {
    // The order matters: the store is opened to completion and the client gets its base URL before
    // the container exists, so whatever a provider builds from them finds both ready.
    World() {
        store = awaitTask(OfflineStore::open(dir.path()));
        api = std::make_shared<ApiClient>(sessions);
        api->setBaseUrl(wireServer().apiBase());
        const QString base = wireServer().apiBase();
        // The lambda below takes this bare pointer instead of the whole World. It stays valid
        // because offline is a member declared before container and so is destroyed after it.
        BoolNotifier* force = &offline;
        // Overriding the client, the store and the connectivity service at the root means that all
        // repositories read from this container share one client and one store, as they would in
        // the program.
        container = std::make_unique<state::Container>(std::vector<state::Override>{
            apiClientProvider.overrideWithValue(api), offlineStoreProvider.overrideWithValue(store),
            // Only the row turns the connection; the probe never runs.
            connectivityProvider.overrideWith(
                [base, force] { return std::make_unique<ConnectivityService>(base, 3'600'000, force); })});
        // The container owns the service. This pointer is good only until container.reset().
        connectivity = &container->read(connectivityProvider.notifier());
        // Feeds what the client learns about the connection into the connectivity state. The
        // callback holds a bare pointer to a service owned by the container, which is why the
        // destructor has to empty it.
        api->setOnReachability([c = connectivity](bool up) { up ? c->reportSuccess() : c->reportFailure(); });
        (void)container->read(offlineServiceProvider);  // attached before any sign-in, as in the program
    }
    // The container goes first, while the client, the store and the offline switch its providers
    // rely on still exist. The callback is emptied afterwards because the client is shared and may
    // have other holders, while the service it points to went with the container.
    ~World() {
        container.reset();
        api->setOnReachability({});
    }
    // Works through the notifier handed to ConnectivityService, so being offline needs no failed
    // request and the local server keeps running.
    void goOffline() { offline.setValue(true); }
    // Two steps: lift the forced state, then report a success by hand, since the probe that could
    // report one never runs here.
    void goOnline() {
        offline.setValue(false);
        connectivity->reportSuccess();
    }
    // The plain auto return drops any reference, so the caller holds its own copy of what the
    // provider gave. In attempt(w.repo(p)->call()) that temporary lives until the whole statement
    // ends, which includes the wait inside attempt, so the repository handle outlasts the
    // operation.
    template <class P>
    auto repo(const P& p) {
        return container->read(p);
    }

    // Members are destroyed in reverse order, so the folder, declared first, is removed last,
    // after this World has let go of the store opened in it. For the same reason sessions precedes
    // api, which is built over it.
    QTemporaryDir dir;
    MemorySessionStore sessions;
    BoolNotifier offline;
    std::shared_ptr<OfflineStore> store;
    std::shared_ptr<ApiClient> api;
    std::unique_ptr<state::Container> container;
    ConnectivityService* connectivity = nullptr;
};

// The call's outcome is not the point here: refusals still show what was sent.
template <class T>
void attempt(QCoro::Task<T> task) {
    // Only these two error types are swallowed. Any other exception leaves the call and gtest
    // reports the test as failed, so a broken operation is not mistaken for a refusal.
    try {
        awaitTask(std::move(task));
    } catch (const ApiException&) {
    } catch (const FormatError&) {
    }
}

// Reading the notifier brings the controller to life, and the wait lets it settle at chiqilgan
// before the caller starts a login. The check is EXPECT and not ASSERT because ASSERT cannot be
// used in a function that returns a value; after a timeout the row still goes on.
AuthController& signedOutController(World& w) {
    AuthController& auth = w.container->read(authControllerProvider.notifier());
    EXPECT_TRUE(waitFor([&] { return w.container->read(authControllerProvider).status == AuthStatus::chiqilgan; }));
    return auth;
}

// The expected text with ... standing for a value that differs from run to
// run (a token, a client id, the device's hour): a JSON string or number.
bool sameBody(const QString& sent, const QString& want) {
    // Everything is escaped first, so braces, brackets and dots in the expected text match only
    // themselves. The placeholders are then looked up in their escaped form: {"hour":...} ends up
    // accepting {"hour":9} or {"hour":17}, but not {"hour":"9"}.
    QString pattern = QRegularExpression::escape(want);
    // The quoted placeholder has to be replaced before the bare one. In the other order the dots
    // inside "..." would become a number pattern, and a token such as "ab12" would no longer
    // match.
    pattern.replace(QStringLiteral(R"(\"\.\.\.\")"), QStringLiteral(R"("(?:[^"\\]|\\.)*")"));
    pattern.replace(QStringLiteral(R"(\.\.\.)"), QStringLiteral("-?[0-9]+"));
    // The pattern is anchored at both ends, so an extra, missing or moved key fails the row. An
    // empty expected text matches only an empty body, which the row for one read notification
    // depends on.
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(sent).hasMatch();
}

// Each row runs alone against a reset server with a new World: sign in if a user is given, clear
// the log, run the operation, then compare one logged request with the expected text.
TEST(RequestBodies, KeysGoOutInTheOrderEachOperationWrites) {
    struct Row {
        const char* name;
        const DemoUser* user;  // signed in through the client first; nullptr: nobody
        std::function<void(World&)> call;
        const char* method;
        const char* path;
        const char* want;
        int pick = -1;  // which request of method and path: -1 the last
    };
    // The two rows with nullptr log in through the controller themselves, and signedOutController
    // expects nobody to be signed in at that point.
    const std::vector<Row> rows{
        // Session.
        {"sign-in", nullptr,
         [](World& w) { attempt(signedOutController(w).login("+998900000005", "student123")); },
         "POST", "/auth/login", R"({"phone":"+998900000005","password":"student123","deviceLabel":"Windows .exe"})"},
        {"token refresh after a refused request", &kStudent,
         [](World& w) {
             // Makes the server refuse the access token obtained at sign-in, so my() is turned
             // down and the client has to refresh. The row checks that refresh request, not the
             // one my() sent.
             wireServer().control("POST", "/expire-access");
             attempt(w.repo(progressRepositoryProvider)->my());
         },
         "POST", "/auth/refresh", R"({"refreshToken":"...","deviceLabel":"Windows .exe"})"},
        {"sign-out", nullptr,
         [](World& w) {
             // Logging out needs a session, so the row logs in through the same controller first.
             // That request goes to /auth/login and does not disturb the lookup of /auth/logout.
             // The logout is awaited without attempt, so an exception from it fails the test.
             AuthController& auth = signedOutController(w);
             attempt(auth.login("+998900000003", "teacher123"));
             awaitTask(auth.logout());
         },
         "POST", "/auth/logout", "{}"},

        // Offline packages and the outbox push.
        {"package report while downloading", &kStudent,
         [](World& w) { awaitTask(w.repo(offlineServiceProvider)->ensureFresh(true)); }, "PUT", "/offline/packages",
         R"({"kind":"VIDEO","fromStep":3,"toStep":12,"status":"YUKLANMOQDA","contentVersion":3})", 0},
        {"package report when ready, with its size", &kStudent,
         [](World& w) { awaitTask(w.repo(offlineServiceProvider)->ensureFresh(true)); }, "PUT", "/offline/packages",
         R"({"kind":"AUDIO","fromStep":1,"toStep":12,"status":"TAYYOR","contentVersion":3,"sizeBytes":...})"},
        {"outbox push, every kind of item", &kStudent,
         [](World& w) {
             // With the connection off, the four operations below land in the outbox instead of
             // going to their own endpoints. They are later pushed together in one body, grouped
             // by kind and not in the order of the calls.
             w.goOffline();
             // The inner quotes check escaping across the store and the push: they must come out
             // as \" in the body, while the apostrophe stays as it is.
             attempt(w.repo(journalRepositoryProvider)->addEntry("Lug'at \"takrori\""));
             // The arguments are correct answers, step and total, a different order from the keys:
             // 3, 12, 4 becomes stepId 12, totalQuestions 4, correctCount 3. All three are
             // numbers, so a swap would compile.
             attempt(w.repo(examRepositoryProvider)->savePracticeResult(3, 12, 4));
             // Neither the 0 nor the 5 shows up in the expected item, which carries watchCount 1
             // and offlineCount 1 for this one offline viewing.
             attempt(w.repo(contentRepositoryProvider)->videoWatched(12, 0, 5, QString("vid-12")));
             attempt(w.repo(contentRepositoryProvider)->vocabCardSeen(12, 2, 3));
             w.goOnline();
             auto service = w.repo(offlineServiceProvider);
             // Waiting for both conditions makes sure the push has ended before the log is read. A
             // failed ASSERT here leaves only the lambda; the loop below still looks for the
             // request and judges it.
             ASSERT_TRUE(waitFor([&] { return service->pendingCount() == 0 && !service->syncing(); }));
         },
         "POST", "/sync/push",
         R"({"deviceId":"...",)"
         R"("journal":[{"clientId":"...","logDate":"...","hour":...,"text":"Lug'at \"takrori\"","isDone":false}],)"
         R"("videoWatches":[{"stepId":12,"videoId":"vid-12","watchCount":1,"offlineCount":1}],)"
         R"("vocabCards":[{"stepId":12,"seenCards":2}],)"
         R"("practices":[{"clientId":"...","stepId":12,"totalQuestions":4,"correctCount":3}]})"},

        // Exams and practice.
        {"exam start for a student, as a mock", &kStation,
         [](World& w) { attempt(w.repo(examRepositoryProvider)->start(QString("s-3"), true)); }, "POST",
         "/exams/start", R"({"studentId":"s-3","isMock":true})"},
        {"exam answer with index and speech", &kStation,
         [](World& w) { attempt(w.repo(examRepositoryProvider)->answer("a-1", "q-1", 2, QString("olma"))); }, "POST",
         "/exams/a-1/answer", R"({"questionId":"q-1","optionIndex":2,"givenAnswer":"olma"})"},
        {"exam finish", &kStation, [](World& w) { attempt(w.repo(examRepositoryProvider)->finish("a-1")); }, "POST",
         "/exams/a-1/finish", "{}"},
        {"practice check", &kStudent,
         [](World& w) {
             // The option index is passed before the order string but written after it: order,
             // then optionIndex, then givenAnswer.
             attempt(w.repo(examRepositoryProvider)->practiceCheck("q-9", 1, QString("2,0,1,3"), QString("olma")));
         },
         "POST", "/exams/practice/check", R"({"questionId":"q-9","order":"2,0,1,3","optionIndex":1,"givenAnswer":"olma"})"},
        {"practice result", &kStudent,
         [](World& w) { attempt(w.repo(examRepositoryProvider)->savePracticeResult(3, 12, 4)); }, "POST",
         "/home/practice", R"({"stepId":12,"totalQuestions":4,"correctCount":3})"},

        // Step content.
        {"vocabulary card seen", &kStudent,
         [](World& w) { attempt(w.repo(contentRepositoryProvider)->vocabCardSeen(12, 2, 3)); }, "POST",
         "/home/vocab-card", R"({"stepId":12,"seenCards":2})"},
        {"video watched", &kStudent,
         [](World& w) { attempt(w.repo(contentRepositoryProvider)->videoWatched(12, 1, 5, QString("vid-12"))); },
         "POST", "/home/video-watch", R"({"stepId":12,"videoId":"vid-12"})"},

        // Progress and notifications.
        {"step approval", &kTeacher,
         [](World& w) { attempt(w.repo(progressRepositoryProvider)->approve(30, "s-3")); }, "POST",
         "/progress/approve", R"({"studentId":"s-3","stepId":30})"},
        {"team-lead check", &kStudent,
         [](World& w) { attempt(w.repo(progressRepositoryProvider)->teamLeadCheck(true, 14, "s-2")); }, "POST",
         "/progress/team-lead-check", R"({"studentId":"s-2","stepId":14,"isReady":true})"},
        {"all notifications read", &kStudent,
         [](World& w) { attempt(w.repo(progressRepositoryProvider)->readAll()); }, "POST", "/notifications/read-all",
         "{}"},
        {"one notification read: no body at all", &kStudent,
         [](World& w) { attempt(w.repo(progressRepositoryProvider)->markRead("n-1")); }, "PATCH",
         "/notifications/n-1/read", ""},

        // Journal and mentor.
        {"journal entry", &kStudent,
         [](World& w) { attempt(w.repo(journalRepositoryProvider)->addEntry("O‘qidim\t— \"kitob\"")); }, "POST",
         "/journal", R"({"text":"O‘qidim\t— \"kitob\""})"},
        {"journal entry done", &kStudent,
         [](World& w) { attempt(w.repo(journalRepositoryProvider)->toggleDone("j-1", true)); }, "PATCH", "/journal/j-1",
         R"({"isDone":true})"},
        {"mentor's note", &kMentor,
         [](World& w) { attempt(w.repo(journalRepositoryProvider)->saveNote("2025-03-04", "s-2", "Yaxshi")); }, "PUT",
         "/journal/note", R"({"studentId":"s-2","text":"Yaxshi","logDate":"2025-03-04"})"},
        {"mentor's talk", &kMentor,
         [](World& w) { attempt(w.repo(journalRepositoryProvider)->markTalk(true, "s-2")); }, "POST", "/mentor/talk",
         R"({"studentId":"s-2","isDone":true})"},

        // Branch finance.
        {"payment with amount and note", &kBranchAdmin,
         [](World& w) {
             // Filled by position: student, year, month, amount, method, note. The amount goes in
             // as text and must leave as the JSON string "450000", not as a number.
             attempt(w.repo(financeRepositoryProvider)->createPayment({"s-2", 2025, 3, "450000", "NAQD", "Mart"}));
         },
         "POST", "/payments",
         R"({"studentId":"s-2","periodYear":2025,"periodMonth":3,"amount":"450000","method":"NAQD","note":"Mart"})"},
        {"payment correction", &kBranchAdmin,
         [](World& w) { attempt(w.repo(financeRepositoryProvider)->updatePayment("p-1", "400000", "KARTA")); }, "PATCH",
         "/payments/p-1", R"({"amount":"400000","method":"KARTA"})"},
        {"block with a reason", &kBranchAdmin,
         [](World& w) { attempt(w.repo(financeRepositoryProvider)->block("s-2", "To'lov kechikdi")); }, "PATCH",
         "/students/s-2/block", R"({"reason":"To'lov kechikdi"})"},
        {"unblock", &kBranchAdmin, [](World& w) { attempt(w.repo(financeRepositoryProvider)->unblock("s-6")); },
         "PATCH", "/students/s-6/unblock", "{}"},
        {"expense with every field", &kBranchAdmin,
         [](World& w) {
             // Here the values are listed in the same order as the keys. In the correction row
             // that follows, the empty employee and note still go out as "", while no spentAt key
             // is written.
             attempt(w.repo(financeRepositoryProvider)
                         ->createExpense({"IJARA", "1200000", QString("u-teacher"), "Mart ijarasi", "2025-03-04"}));
         },
         "POST", "/expenses",
         R"({"category":"IJARA","amount":"1200000","employeeId":"u-teacher","note":"Mart ijarasi","spentAt":"2025-03-04"})"},
        {"expense correction", &kBranchAdmin,
         [](World& w) { attempt(w.repo(financeRepositoryProvider)->updateExpense("e-1", {"IJARA", "900000", "", ""})); },
         "PATCH", "/expenses/e-1", R"({"category":"IJARA","amount":"900000","employeeId":"","note":""})"},

        // People and branches.
        {"staff account with a password", &kBranchAdmin,
         [](World& w) {
             // The password comes second and the phone third in this list, yet the body ends with
             // the password. All four values are text, so putting them in key order would compile
             // and send the phone as the password.
             attempt(w.repo(orgRepositoryProvider)->createStaff({"Yangi Ustoz", "parol123", "+998907770011", "TEACHER"}));
         },
         "POST", "/users",
         R"({"fullName":"Yangi Ustoz","phone":"+998907770011","role":"TEACHER","password":"parol123"})"},
        {"staff account closed", &kBranchAdmin,
         [](World& w) { attempt(w.repo(orgRepositoryProvider)->setStaffActive("u-mentor", false)); }, "PATCH",
         "/users/u-mentor", R"({"isActive":false})"},
        {"password reset", &kBranchAdmin,
         [](World& w) { attempt(w.repo(orgRepositoryProvider)->resetPassword("u-teacher")); }, "POST",
         "/users/u-teacher/reset-password", "{}"},
        {"enrolment with every field", &kBranchAdmin,
         [](World& w) {
             // Set by name, and with no field left out, so the expected text can show where each
             // of the nine keys belongs.
             Enrolment e;
             e.fullName = "Yangi O'quvchi";
             e.phone = "+998907770022";
             e.grade = 7;
             e.enrolledAt = "2025-03-01";
             e.teacherId = "u-teacher";
             e.mentorId = "u-mentor";
             e.teamLeadId = "s-1";
             e.isTeamLead = true;
             e.password = "parol123";
             attempt(w.repo(orgRepositoryProvider)->enroll(e));
         },
         "POST", "/students",
         R"({"fullName":"Yangi O'quvchi","phone":"+998907770022","grade":7,"enrolledAt":"2025-03-01",)"
         R"("teacherId":"u-teacher","mentorId":"u-mentor","teamLeadId":"s-1","isTeamLead":true,"password":"parol123"})"},
        {"assignment with a cleared teacher", &kBranchAdmin,
         [](World& w) {
             // An empty teacher is written as an explicit null, not dropped, which is how the
             // request says that the teacher is cleared. The leading false is isTeamLead, written
             // last.
             attempt(w.repo(orgRepositoryProvider)->assign("s-4", {false, std::nullopt, QString("u-mentor"), QString("s-1")}));
         },
         "PATCH", "/students/s-4/assign",
         R"({"teacherId":null,"mentorId":"u-mentor","teamLeadId":"s-1","isTeamLead":false})"},
        {"new branch with region and fee", &kSuperAdmin,
         [](World& w) {
             // The list runs district, fee, name, region; the body runs name, district, region,
             // fee.
             attempt(w.repo(orgRepositoryProvider)->createBranch({"Sergeli", "500000", "Sergeli filiali", "Toshkent"}));
         },
         "POST", "/branches",
         R"({"name":"Sergeli filiali","district":"Sergeli","region":"Toshkent","monthlyFee":"500000"})"},
        {"branch change", &kSuperAdmin,
         [](World& w) {
             // The list runs district, active flag, fee, name, region. The empty region is still
             // sent as "", so a change can blank it.
             attempt(w.repo(orgRepositoryProvider)
                         ->updateBranch("b-chilonzor", {"Chilonzor", true, "460000", "Chilonzor filiali", ""}));
         },
         "PATCH", "/branches/b-chilonzor",
         R"({"name":"Chilonzor filiali","district":"Chilonzor","region":"","monthlyFee":"460000","isActive":true})"},

        // Content authoring.
        {"step save with every field", &kSuperAdmin,
         [](World& w) {
             // stepId ends up in the path, /content/steps/40, and is not repeated in the body.
             StepSave s;
             s.stepId = 40;
             s.kind = "LESSON";
             s.title = "Ranglar";
             s.instruction = "Tinglang";
             s.developmentText = "Matn";
             s.monologueText = "Monolog";
             s.reviewFrom = 31;
             s.reviewTo = 39;
             s.isPublished = false;
             // The second word has no id and no pronunciation, and both keys must be absent from
             // its object. Compare the assignment row above, where an empty value is sent as null.
             s.vocabulary = {VocabDraft{QString("w1"), "WORD", "red", "qizil", QString("red")},
                             VocabDraft{std::nullopt, "PHRASE", "blue sky", "moviy osmon", std::nullopt}};
             s.videos = {VideoDraft{QString("v1"), QString("Dars"), QString("https://media.zarvek.uz/v/40.mp4"), 190}};
             attempt(w.repo(adminRepositoryProvider)->saveStep(s));
         },
         "PUT", "/content/steps/40",
         R"({"kind":"LESSON","title":"Ranglar","instruction":"Tinglang","developmentText":"Matn",)"
         R"("monologueText":"Monolog","reviewFrom":31,"reviewTo":39,"isPublished":false,)"
         R"("vocabulary":[{"id":"w1","kind":"WORD","en":"red","uz":"qizil","pronunciation":"red"},)"
         R"({"kind":"PHRASE","en":"blue sky","uz":"moviy osmon"}],)"
         R"("videos":[{"id":"v1","title":"Dars","url":"https://media.zarvek.uz/v/40.mp4","durationSec":190}]})"},
        {"question with distractors", &kSuperAdmin,
         [](World& w) {
             // The distractors must keep the order given here, since the array is compared as
             // text.
             attempt(w.repo(adminRepositoryProvider)->createQuestion({12, "EN_TO_UZ", "apple", "olma", {"nok", "gilos"}}));
         },
         "POST", "/content/questions",
         R"({"stepId":12,"type":"EN_TO_UZ","prompt":"apple","correctAnswer":"olma","distractors":["nok","gilos"]})"},
        {"questions generated for a range", &kSuperAdmin,
         [](World& w) { attempt(w.repo(adminRepositoryProvider)->generateQuestions(10, 20)); }, "POST",
         "/content/generate-questions", R"({"fromStep":10,"toStep":20})"},
    };

    LocalServer& server = wireServer();
    for (const Row& r : rows) {
        // The server is shared by all rows, so state left by the previous row is dropped before
        // the new World makes its first request.
        server.reset();
        World w;
        if (r.user) signIn(*w.api, *r.user);
        // Drops the requests made up to and including sign-in. Otherwise one of them could be
        // taken for the row's own, above all where pick is 0.
        server.clearLog();
        r.call(w);
        const QJsonArray sent = server.logOf(r.method, r.path);
        // ASSERT, because with an empty log there is no entry to read below; it ends the whole
        // test. A wrong body is only an EXPECT, so the remaining rows still run.
        ASSERT_FALSE(sent.isEmpty()) << r.name << ": nothing sent to " << r.method << " " << r.path;
        // A negative pick counts from the end: with three requests, -1 gives index 2. The two
        // package rows run the same call and differ only here: pick 0 takes the first report,
        // VIDEO still downloading, and -1 the last, AUDIO ready with its size.
        const QString body = sent.at(r.pick < 0 ? sent.size() + r.pick : r.pick)["body"].toString();
        EXPECT_TRUE(sameBody(body, QString::fromUtf8(r.want)))
            << r.name << "\n  sent: " << body.toStdString() << "\n  want: " << r.want;
    }
}

}  // namespace
