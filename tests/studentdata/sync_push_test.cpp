// Queued practice results, video views and seen cards reach the server's
// outbox push through the real offline service.
#include "student_fixture.h"

#include "core/content_repository.h"
#include "core/exam_repository.h"
#include "core/offline_service_provider.h"

#include <QJsonDocument>
#include <QTest>

namespace {

class SyncPushTest : public StudentDataTest {};

TEST_F(SyncPushTest, QueuedCountersArePushedWithTheLargerCounts) {
    signIn(kStudent);
    auto service = container->read(offlineServiceProvider);
    auto content = container->read(contentRepositoryProvider);
    auto exams = container->read(examRepositoryProvider);

    goOffline();
    // The arguments are correct answers, step and total: the push below carries correctCount 3,
    // stepId 12 and totalQuestions 4.
    awaitTask(exams->savePracticeResult(3, 12, 4));
    // The count passed in is the one the page knows. The result is one more than the larger of it
    // and the queued count: 2 gives 3, then 1 against the queued 3 gives 4.
    EXPECT_EQ(awaitTask(content->videoWatched(12, 2, 5, QString("vid-12"))).watchCount, 3);
    EXPECT_EQ(awaitTask(content->videoWatched(12, 1, 5, QString("vid-12"))).watchCount, 4)
        << "the queued 3 is larger than the page's 1";
    (void)awaitTask(content->vocabCardSeen(12, 2, 3));
    (void)awaitTask(content->vocabCardSeen(12, 1, 3));
    (void)awaitTask(content->vocabCardSeen(13, 1, 3));
    // Six calls leave four entries: one practice, one video, and one card entry each for steps 12
    // and 13.
    EXPECT_EQ(service->pendingCount(), 4);
    EXPECT_EQ(requests("POST", "/sync/push").size(), 0);

    // Back online the service pushes on its own; ask once more if it has not yet.
    forceOffline.setValue(false);
    connectivity->reportSuccess();
    (void)QTest::qWaitFor([&] { return service->pendingCount() == 0 && !service->syncing(); }, 5000);
    // Asking only when no push was logged matters, because onlyBody() below fails on a second
    // request.
    if (requests("POST", "/sync/push").isEmpty()) {
        EXPECT_TRUE(awaitTask(service->syncNow()));
    }

    const QJsonObject body = onlyBody("POST", "/sync/push");
    EXPECT_TRUE(body.value("deviceId").isString());
    EXPECT_FALSE(body.contains("journal")) << "an empty list is left out";
    EXPECT_EQ(body.value("videoWatches").toArray(),
              QJsonArray({QJsonObject{{"stepId", 12}, {"videoId", "vid-12"}, {"watchCount", 4}, {"offlineCount", 4}}}));
    // Step 12 keeps 2 although a 1 was reported after it.
    EXPECT_EQ(body.value("vocabCards").toArray(),
              QJsonArray({QJsonObject{{"stepId", 12}, {"seenCards", 2}}, QJsonObject{{"stepId", 13}, {"seenCards", 1}}}));
    const QJsonArray practices = body.value("practices").toArray();
    ASSERT_EQ(practices.size(), 1);
    QJsonObject practice = practices.first().toObject();
    // The clientId is not known beforehand, so it is taken out and the remaining keys can be
    // compared exactly.
    EXPECT_TRUE(practice.take("clientId").isString());
    EXPECT_EQ(practice, QJsonObject({{"stepId", 12}, {"totalQuestions", 4}, {"correctCount", 3}}));

    EXPECT_EQ(service->pendingCount(), 0);
    EXPECT_EQ(awaitTask(service->pendingVideoCount(12)), 0);
    EXPECT_EQ(awaitTask(service->pendingPracticeAttempts(12)), 0);
}

}  // namespace
