// The current-step page, steps by number and the home-preparation counters
// through ContentRepository against the local server.
#include "student_fixture.h"

#include "core/content_repository.h"
#include "core/exam_repository.h"

#include <QCoreApplication>

namespace {

// Checks the current-step page, steps by number and the video and card counters against the local
// server, online and offline. A test signs in, puts a record, a cached answer or queued items in
// place, may inject a fault or go offline, then calls the repository and compares the result with
// the server's request log, the response cache or the outbox. The request log runs on until it is
// cleared, so clearLog has to come right before the calls being counted. Offline pages are put
// together from three sources: the cached answer, the downloaded step record and the queued
// counters of that same step.
class ContentDataTest : public StudentDataTest {
protected:
    // Read from the container on each call and not kept, so a test works with whatever instance
    // the container holds at that moment.
    std::shared_ptr<ContentRepository> content() { return container->read(contentRepositoryProvider); }
    std::shared_ptr<ExamRepository> exams() { return container->read(examRepositoryProvider); }
};

TEST_F(ContentDataTest, CurrentStepOnlineIsAskedWithItsWindowAndCachedWhole) {
    signIn(kStudent);
    const MyCurrentStep page = awaitTask(content()->myCurrent());
    const QJsonArray calls = requests("GET", "/content/my-current");
    ASSERT_EQ(calls.size(), 1);
    // The window explains the strip size checked below: 10 steps before, the current one and 4
    // after make 15 items.
    EXPECT_EQ(calls.first()["query"].toObject(), QJsonObject({{"before", "10"}, {"after", "4"}}));
    EXPECT_EQ(page.currentStep, 12);
    EXPECT_EQ(page.phase.title, "Boshlang'ich");
    EXPECT_EQ(page.strip.nextExam, 20);
    EXPECT_EQ(page.strip.items.size(), 15);
    ASSERT_TRUE(page.step);
    EXPECT_EQ(page.step->id, 12);
    EXPECT_EQ(page.step->vocabulary.size(), 12);
    ASSERT_TRUE(page.step->video());
    EXPECT_TRUE(page.step->video()->isPlayable());
    EXPECT_EQ(page.nextStepId.value_or(0), 13);
    EXPECT_EQ(page.percent.value_or(""), "64.71");

    // The cache holds the raw answer, not the parsed page. Offline reading parses it again, which
    // is why keys the page has no field for must survive here.
    const auto cached = awaitTask(offline()->cachedResponse("my_current"));
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->value("currentStep").toInt(), 12);
    EXPECT_TRUE(cached->contains("phasePath")) << "stored whole, also the keys the page drops";

    // An answer that fails to parse is stored first, so offline fails the same way.
    fault({{"path", "/content/my-current"}, {"status", 200}, {"times", 1},
           {"body", QJsonObject{{"strip", QJsonObject{{"items", QJsonArray{QJsonObject{{"state", "OCHIQ"}}}}}}}}});
    EXPECT_TRUE(outcomeOf(content()->myCurrent()).formatError);
    goOffline();
    // The fault was good for one request and the device is now offline, so this second failure can
    // come from nothing but the stored answer. The bad answer has replaced the good page cached
    // earlier in this test.
    EXPECT_TRUE(outcomeOf(content()->myCurrent()).formatError);
}

TEST_F(ContentDataTest, OfflineCurrentStepWithoutACachedPage) {
    signIn(kStudent);
    goOffline();
    const Outcome o = outcomeOf(content()->myCurrent());
    // Status 0 marks an ApiException raised without an answer from the server. The fallback is -1,
    // so a missing status cannot pass for 0.
    EXPECT_EQ(o.apiStatus.value_or(-1), 0);
    EXPECT_EQ(o.message, "Avval internet bilan kiring");
    EXPECT_EQ(requestCount(), 0);
}

// The three counters merge by different rules. Views and cards take the larger figure, because the
// queue stores a running total; practice runs are added, because each queued result is one more
// run.
TEST_F(ContentDataTest, OfflineCurrentStepMergesTheQueuedCounters) {
    signIn(kStudent);
    // The server counts 1 view, 3 cards and 2 practice runs of step 12.
    (void)awaitTask(content()->videoWatched(12, 0, 5, QString("vid-12")));
    (void)awaitTask(content()->vocabCardSeen(12, 3, 3));
    awaitTask(exams()->savePracticeResult(2, 12, 3));
    awaitTask(exams()->savePracticeResult(3, 12, 3));
    // This online read is needed for the offline part: it refreshes the cached page with the
    // counts 1, 3 and 2, from which the merges below start.
    const MyCurrentStep online = awaitTask(content()->myCurrent());
    ASSERT_TRUE(online.step);
    EXPECT_EQ(online.step->homePrep.watchCount, 1);
    EXPECT_EQ(online.step->homePrep.seenCards, 3);
    EXPECT_EQ(online.step->homePrep.attempts, 2);

    // Offline: two views (the queue holds 3), six cards, one practice run.
    goOffline();
    clearLog();
    // The caller passes 1 both times, as a page that was not reloaded would. The first call gives
    // 1 + 1 = 2; the second finds 2 already queued and gives 3, so a stale count from the page
    // loses no view.
    EXPECT_EQ(awaitTask(content()->videoWatched(12, 1, 5, QString("vid-12"))).watchCount, 2);
    EXPECT_EQ(awaitTask(content()->videoWatched(12, 1, 5, QString("vid-12"))).watchCount, 3);
    (void)awaitTask(content()->vocabCardSeen(12, 6, 6));
    (void)awaitTask(content()->vocabCardSeen(12, 4, 6));
    // The arguments are correct answers, step, then total questions: 1 of 3 right on step 12.
    awaitTask(exams()->savePracticeResult(1, 12, 3));
    // Counters of another step stay there.
    (void)awaitTask(content()->videoWatched(11, 4, 5, QString("vid-11")));
    (void)awaitTask(content()->vocabCardSeen(11, 9, 9));
    awaitTask(exams()->savePracticeResult(1, 11, 3));

    struct Row {
        const char* name;
        bool downloaded;
        qint64 queuedViews;  // written into the outbox before reading
        const char* title;
        qint64 views;
        bool ready;
    };
    // The title tells where the step came from: "Yuklab olingan" is the downloaded record,
    // "12-qadam: city" the step inside the cached server answer. Three queued views over the
    // server's 1 give 3, not 4; five reach the required 5.
    const Row rows[] = {
        {"downloaded step with the queued counters", true, 3, "Yuklab olingan", 3, false},
        {"five queued views make it ready", true, 5, "Yuklab olingan", 5, true},
        {"no downloaded record: the stored step stays", false, 3, "12-qadam: city", 3, false},
    };
    for (const Row& r : rows) {
        if (r.downloaded) putStep(12, downloadedStep(12, 3, 3));
        else awaitTask(store->putStep(12, QJsonObject()));  // replaced below
        if (!r.downloaded) {
            // A fresh store without step 12 but with the same outbox and cache.
            QTemporaryDir other;
            // The rows before this one left a record of step 12 in the shared store, so the case
            // needs a store of its own. Directory, store and container are declared in this order
            // so that they go away in reverse, the folder last.
            auto bare = awaitTask(OfflineStore::open(other.path()));
            for (const auto& [key, item] : awaitTask(store->queueItems("u-student"))) {
                QJsonObject it = item;
                // The row before left 5 views in the outbox, so the copy is set back to this row's
                // 3. The card and practice items are copied unchanged.
                if (key == "video:12") it.insert("watchCount", r.queuedViews), it.insert("offlineCount", r.queuedViews);
                awaitTask(bare->putQueueItem("u-student", key, it));
            }
            // A cached response lives in the student's state under its name with the prefix
            // "resp_". The copy has to use the full key, or the new container would find no page.
            awaitTask(bare->putState("u-student", "resp_my_current", *awaitTask(offline()->cachedResponse("my_current"))));
            state::Container c(overrides(bare));
            const MyCurrentStep page = awaitTask(c.read(contentRepositoryProvider)->myCurrent());
            ASSERT_TRUE(page.step) << r.name;
            EXPECT_EQ(page.step->title.value_or(""), r.title) << r.name;
            EXPECT_EQ(page.step->homePrep.watchCount, r.views) << r.name;
            EXPECT_EQ(page.step->homePrep.seenCards, 6) << r.name;
            EXPECT_EQ(page.step->homePrep.attempts, 3) << r.name;
            continue;
        }
        QJsonObject video{{"type", "video"}, {"stepId", 12}, {"videoId", "vid-12"},
                          {"watchCount", r.queuedViews}, {"offlineCount", r.queuedViews}};
        // One outbox item exists per kind and step, so writing this key replaces what videoWatched
        // queued and the page sees exactly the row's count.
        awaitTask(store->putQueueItem("u-student", "video:12", video));
        const MyCurrentStep page = awaitTask(content()->myCurrent());
        ASSERT_TRUE(page.step) << r.name;
        EXPECT_EQ(page.currentStep, 12) << r.name;
        EXPECT_EQ(page.step->title.value_or(""), r.title) << r.name;
        EXPECT_EQ(page.step->homePrep.watchCount, r.views) << r.name;
        EXPECT_EQ(page.step->homePrep.requiredViews, 5) << r.name;
        EXPECT_EQ(page.step->homePrep.seenCards, 6) << r.name << ": the larger count is kept";
        EXPECT_EQ(page.step->homePrep.attempts, 3) << r.name << ": 2 from the server, 1 queued";
        // The strip still comes from the cached page; the downloaded record replaces the step
        // alone.
        EXPECT_EQ(page.strip.nextExam, 20) << r.name;
    }
    EXPECT_EQ(requestCount(), 0) << "offline sends nothing";

    // The cache itself is never changed by the pages built on it.
    const auto cached = awaitTask(offline()->cachedResponse("my_current"));
    // Were a merged page written back, the queued practice run would be added again at each
    // reading: 2 + 1 = 3, then 4.
    EXPECT_EQ((*cached)["step"]["homePrep"]["video"]["watchCount"].toInt(), 1);
}

TEST_F(ContentDataTest, CountersOfOneStepNeverShowOnAnother) {
    signIn(kStudent);
    // A cached page whose step is step 11 with its own counters, current step 12.
    QJsonObject step11{{"id", 11},
                       {"title", "11-qadam"},
                       {"homePrep", QJsonObject{{"video", QJsonObject{{"watchCount", 4}, {"requiredViews", 5}}},
                                                {"vocab", QJsonObject{{"seenCards", 3}}},
                                                {"practice", QJsonObject{{"attempts", 2}}}}}};
    // The cache is written directly because the case needs a page whose step (11) differs from its
    // current step (12).
    awaitTask(offline()->cacheResponse("my_current", QJsonObject{{"currentStep", 12}, {"step", step11}}));
    goOffline();
    (void)awaitTask(content()->videoWatched(11, 4, 5, QString("vid-11")));
    (void)awaitTask(content()->vocabCardSeen(11, 3, 3));

    // With the downloaded step 12: step 11's counters are not carried over.
    putStep(12, downloadedStep(12, 3, 3));
    MyCurrentStep page = awaitTask(content()->myCurrent());
    ASSERT_TRUE(page.step);
    EXPECT_EQ(page.step->id, 12);
    // The cached counters 4, 3 and 2 and the queued ones belong to step 11. Step 12 has neither,
    // so each counter starts at 0.
    EXPECT_EQ(page.step->homePrep.watchCount, 0);
    EXPECT_EQ(page.step->homePrep.seenCards, 0);
    EXPECT_EQ(page.step->homePrep.attempts, 0);

    // Without it the stored step 11 stays, with its own queued counters.
    QTemporaryDir other;
    auto bare = awaitTask(OfflineStore::open(other.path()));
    for (const auto& [key, item] : awaitTask(store->queueItems("u-student"))) awaitTask(bare->putQueueItem("u-student", key, item));
    awaitTask(bare->putState("u-student", "resp_my_current", *awaitTask(offline()->cachedResponse("my_current"))));
    state::Container c(overrides(bare));
    page = awaitTask(c.read(contentRepositoryProvider)->myCurrent());
    ASSERT_TRUE(page.step);
    EXPECT_EQ(page.step->id, 11);
    // The queued total is 4 + 1 = 5 and beats the cached 4. The cards are 3 in both places and
    // stay 3, not 6.
    EXPECT_EQ(page.step->homePrep.watchCount, 5);
    EXPECT_TRUE(page.step->homePrep.watchCount >= page.step->homePrep.requiredViews);
    EXPECT_EQ(page.step->homePrep.seenCards, 3);
}

TEST_F(ContentDataTest, StepByNumberOnlineAndOffline) {
    signIn(kStudent);
    putStep(40, downloadedStep(40, 3, 3, "Qirqinchi"));
    awaitTask(offline()->queueVocabSeen(40, 2));

    struct Row {
        const char* name;
        bool offline;
        qint64 stepId;
        QJsonObject fault;
        int status;  // -1: a step comes
        QString text;  // the title, or the message
    };
    // Step 40 is downloaded, and still the empty answer and the 403 do not fall back to it: there
    // the server has spoken. A 502 or being offline does use the record. Step 41 has no record, so
    // offline it ends in status 0 with its own message.
    const Row rows[] = {
        {"online: the server's step", false, 12, {}, -1, "12-qadam: city"},
        {"online, beyond the ladder: 404", false, 2001, {}, 404, "2001-qadam kontenti hali kiritilmagan"},
        {"online, {}: 404", false, 40, {{"path", "/content/steps/40"}, {"status", 200}, {"times", 1}, {"body", QJsonObject{}}},
         404, "40-qadam kontenti hali kiritilmagan"},
        {"online, 502: the downloaded record", false, 40, {{"path", "/content/steps/40"}, {"status", 502}, {"times", 1}},
         -1, "Qirqinchi"},
        {"online, 403: reaches the page", false, 40,
         {{"path", "/content/steps/40"}, {"status", 403}, {"times", 1},
          {"body", QJsonObject{{"statusCode", 403}, {"message", "Ruxsat yo'q"}}}},
         403, "Ruxsat yo'q"},
        {"offline: the downloaded record", true, 40, {}, -1, "Qirqinchi"},
        {"offline, not downloaded", true, 41, {}, 0, "41-qadam oflayn paketda yo'q"},
    };
    for (const Row& r : rows) {
        r.offline ? goOffline() : goOnline();
        if (!r.fault.isEmpty()) fault(r.fault);
        clearLog();
        std::optional<StepContent> got;
        Outcome o;
        // Caught by hand because the step itself is checked further down. An exception of another
        // type, such as a format failure, is not caught here and fails the test.
        try {
            got = awaitTask(content()->step(r.stepId));
            o.ok = true;
        } catch (const ApiException& e) {
            o.apiStatus = e.statusCode();
            o.message = e.message();
        }
        // Exactly one request while online, so the 502 is not tried again before the record is
        // used.
        EXPECT_EQ(requests("GET", "/content/steps/" + QString::number(r.stepId)).size(), r.offline ? 0 : 1) << r.name;
        if (r.status < 0) {
            ASSERT_TRUE(got) << r.name << ": " << describe(o).toStdString();
            EXPECT_EQ(got->title.value_or(""), r.text) << r.name;
            // The 2 cards were queued before the loop, and they show on the downloaded step after
            // the 502 as well as offline.
            if (r.stepId == 40) {
                EXPECT_EQ(got->homePrep.seenCards, 2) << r.name << ": queued counters merged";
            }
        } else {
            EXPECT_EQ(o.apiStatus.value_or(-1), r.status) << r.name;
            EXPECT_EQ(o.message, r.text) << r.name;
        }
    }
    // A "step" that is not an object is a format failure.
    goOnline();
    fault({{"path", "/content/steps/12"}, {"status", 200}, {"times", 1}, {"body", QJsonObject{{"step", "x"}}}});
    EXPECT_TRUE(outcomeOf(content()->step(12)).formatError);
}

TEST_F(ContentDataTest, HomePreparationCountersOnlineAndOffline) {
    signIn(kStudent);
    // Online: only the step and the video id are sent.
    HomePrepVideoResult v = awaitTask(content()->videoWatched(12, 7, 5, QString("vid-12")));
    // The 7 passed by the caller stays on the device: online the server does the counting and its
    // answer, 1, is returned.
    EXPECT_EQ(onlyBody("POST", "/home/video-watch"), QJsonObject({{"stepId", 12}, {"videoId", "vid-12"}}));
    EXPECT_EQ(v.watchCount, 1) << "the server's count, not the page's";
    clearLog();
    (void)awaitTask(content()->videoWatched(12, 1, 5));
    // Without a video id the key is left out of the body, not sent as null.
    EXPECT_EQ(onlyBody("POST", "/home/video-watch"), QJsonObject({{"stepId", 12}}));
    clearLog();
    (void)awaitTask(content()->vocabCardSeen(12, 2, 3));
    EXPECT_EQ(onlyBody("POST", "/home/vocab-card"), QJsonObject({{"stepId", 12}, {"seenCards", 2}}));
    clearLog();
    fault({{"path", "/home/video-watch"}, {"status", 200}, {"times", 1}, {"body", QJsonObject{}}});
    v = awaitTask(content()->videoWatched(12, 3, 5));
    // An answer without fields still parses: the count falls to 0 and the step is not ready, while
    // the required views are still the 5 given in the call.
    EXPECT_EQ(v.watchCount, 0);
    EXPECT_EQ(v.requiredViews, 5);
    EXPECT_FALSE(v.isReady);
    fault({{"path", "/home/video-watch"}, {"status", 503}, {"times", 1}});
    v = awaitTask(content()->videoWatched(13, 2, 5));
    // Nothing is queued for step 13 yet, so the caller's 2 is the base and the new view makes 3.
    EXPECT_EQ(v.watchCount, 3) << "a 503 queues the view";

    // Offline: the queue counts.
    goOffline();
    clearLog();
    v = awaitTask(content()->videoWatched(4, 4, 5, QString("vid-4")));
    // 4 views known to the caller plus this one reach the required 5, which makes the step ready
    // without the server.
    EXPECT_EQ(v.watchCount, 5);
    EXPECT_EQ(v.requiredViews, 5);
    EXPECT_TRUE(v.isReady);
    (void)awaitTask(content()->vocabCardSeen(4, 8, 10));
    (void)awaitTask(content()->vocabCardSeen(4, 5, 10));
    // Cards were reported as 8 and then 5. The larger figure stays, so going back through the
    // cards does not lower the count.
    EXPECT_EQ(awaitTask(offline()->pendingVocabSeen(4)), 8);
    EXPECT_EQ(awaitTask(offline()->pendingVideoCount(4)), 5);
    EXPECT_EQ(awaitTask(offline()->pendingVideoCount(5)), 0);
    EXPECT_EQ(awaitTask(offline()->pendingVocabSeen(5)), 0);
    EXPECT_EQ(requestCount(), 0);

    // A staff account has no outbox.
    signIn(kTeacher);
    const Outcome o = outcomeOf(content()->vocabCardSeen(4, 1, 2));
    EXPECT_EQ(o.apiStatus.value_or(-1), 0);
    EXPECT_EQ(o.message, "Oflayn rejim faqat o'quvchi hisobida ishlaydi");
    EXPECT_EQ(outcomeOf(content()->videoWatched(4, 1, 5)).message, "Oflayn rejim faqat o'quvchi hisobida ishlaydi");
}

TEST_F(ContentDataTest, CurrentStepProviderFetchesAgainWhenTheConnectionChanges) {
    signIn(kStudent);
    putStep(12, downloadedStep(12, 3, 3));
    QObject owner;
    int changes = 0;
    // The listener writes to changes by reference, so the counter and the owner are declared
    // before the subscription and outlive it.
    auto sub = container->listen(myCurrentStepProvider, &owner,
                                 [&](const auto&, const state::AsyncValue<MyCurrentStep>&) { ++changes; });
    MyCurrentStep page = awaitTask(container->readFuture(myCurrentStepProvider));
    ASSERT_TRUE(page.step);
    EXPECT_EQ(page.step->title.value_or(""), "12-qadam: city");
    auto repo = container->read(contentRepositoryProvider);

    goOffline();
    // Lets events queued by the change of connection run before the provider is read again.
    QCoreApplication::processEvents();
    page = awaitTask(container->readFuture(myCurrentStepProvider));
    ASSERT_TRUE(page.step);
    EXPECT_EQ(page.step->title.value_or(""), "Yuklab olingan") << "built on the device";
    // The log was not cleared in this test, so the one request is the online read; the offline
    // page added none.
    EXPECT_EQ(requests("GET", "/content/my-current").size(), 1);
    // Holding repo keeps the first instance alive, so a rebuilt one could not turn up at the same
    // address and pass for it.
    EXPECT_EQ(container->read(contentRepositoryProvider).get(), repo.get()) << "the repository is not rebuilt";
    EXPECT_GT(changes, 0);
}

}  // namespace
