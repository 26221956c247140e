// "Tayyorgarlik" in the real program as the demo student: the practice test
// answered by voice and by tap, saved, retried, run offline from the
// downloaded packages; the MOCK exam failed, retried and finished; the back
// handling of every state; the page closed in the middle of each wait.
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include "core/content_repository.h"
#include "core/exam_repository.h"
#include "core/offline_service.h"
#include "core/offline_service_provider.h"
#include "engine/encodable_value.h"
#include "engine/method_channel.h"
#include "program_rig.h"
#include "router/router.h"
#include "screens/exam/exam_question_parts.h"
#include "screens/exam/exam_question_view.h"
#include "screens/exam/exam_result_view.h"
#include "screens/exam/exam_runner.h"
#include "screens/student/mock_flow.h"
#include "screens/student/practice_flow.h"
#include "screens/student/practice_screen.h"
#include "theme/app_haptics.h"
#include "theme/app_motion.h"
#include "widgets/app_back_scope.h"
#include "widgets/app_button.h"
#include "widgets/app_dialog.h"
#include "widgets/app_text.h"
#include "widgets/learner.h"
#include "widgets/page_states.h"
#include "widgets/panels.h"

using namespace program_rig;

namespace {

// The arguments are taken by value, so they live in the coroutine's own frame and survive the wait
// below. The router is a bare pointer and has to outlive the task.
QCoro::Task<void> pushPractice(router::Router* r, qint64 step, bool talab, qint64 next) {
  // The page is built inside the factory, whose captures are copies, so it does not matter how
  // late the router calls it.
  auto pushed = r->pushPage([step, talab, next] { return new PracticeScreen(step, talab, next); });
  co_await std::move(pushed);
}

// The right option of a server set: the shown position of the stored first option.
qint64 rightOfServer(const ExamQuestion& q) {
  // The order lists the stored indexes as they are shown: "2,0,3,1" gives 1, because the stored
  // first option stands second. An order without a 0 gives -1, which no option row carries.
  const QStringList order = q.order.value_or(QString()).split(QLatin1Char(','));
  return order.indexOf(QStringLiteral("0"));
}

// Searches the whole subtree and returns the first match that is really showing. isVisible() is
// false for a widget whose parent is hidden, so a child of a hidden view is passed over. An empty
// name matches every W, and null means nothing is showing yet, which lets callers poll it.
template <class W>
W* findVisibleIn(QWidget* root, const QString& name = {}) {
  for (W* w : root->findChildren<W*>(name))
    if (w->isVisible()) return w;
  return nullptr;
}

// Builds the body of a practice set for step 12, with ids running pq-12-1-a, pq-12-2-a and so on.
// The order puts the stored first option first, so index 0 is the right answer and index 1 the
// wrong one. With 0 questions the array stays empty, which is how the empty state is reached.
QJsonObject setOf(int questions) {
  QJsonArray qs;
  for (int i = 0; i < questions; ++i)
    qs.append(QJsonObject{{"id", QStringLiteral("pq-12-%1-a").arg(i + 1)},
                          {"counterLabel", QStringLiteral("SAVOL %1 / %2").arg(i + 1).arg(questions)},
                          {"progressPercent", 50},
                          {"prompt", "x"},
                          {"speakText", "word"},
                          {"speakLang", "en-US"},
                          {"order", "0,1,2,3"},
                          {"options", QJsonArray{QJsonObject{{"index", 0}, {"letter", "A"}, {"text", "bir"}},
                                                 QJsonObject{{"index", 1}, {"letter", "B"}, {"text", "ikki"}}}}});
  return QJsonObject{{"stepId", 12}, {"questions", qs}};
}

}  // namespace

// The accessors look the page up again at each call and pass null on when a level is absent, so
// they can be polled while pages and flows come and go. A pointer taken from them must not be kept
// over a change of state; tests that need one afterwards hold a QPointer.
class Practice : public ExamProgram {
 protected:
  // Signing in has to come before push(), since the practice page is laid over the student's
  // /oquvchi page. Without a store there is no place to queue a result while offline.
  void openStudent(QSize size = {1280, 800}, bool withStore = true) {
    open(size, withStore);
    signIn("900000005", "student123", QStringLiteral("/oquvchi"));
  }
  // Step 12 and next step 20 are fixed here, which is why the tests look for stepId 12 and
  // "12-qadam". examTalab set to false gives the picker without the exam heading.
  void push(bool examTalab = true) {
    // The push runs detached so that the test can go on and drive the page; the wait after it is
    // what tells that the page is up.
    runDetached(pushPractice(router(), 12, examTalab, 20), "push the practice page");
    // A failed ASSERT in a helper returns from the helper alone, and the test goes on with its
    // next line.
    ASSERT_TRUE(waitUntil([&] { return screen() && screen()->isVisible(); }));
    turns(10);
  }
  PracticeScreen* screen() const { return dynamic_cast<PracticeScreen*>(page()); }
  PracticeFlow* flow() const { return screen() ? screen()->practiceFlow() : nullptr; }
  MockFlow* mock() const { return screen() ? screen()->mockFlow() : nullptr; }
  ExamRunner* runner() const { return mock() ? mock()->runner() : nullptr; }
  ExamQuestionView* view() const { return flow() ? flow()->questionView() : nullptr; }
  // A reference into the set of the running flow, with no guard for a missing flow or set. Tests
  // that look at the question after the flow may have moved on take a copy.
  const ExamQuestion& current() const { return flow()->set()->questions.at(flow()->index()); }
  // Matches on the option's own index and not on its place in the column, since the two differ
  // when the options are shuffled. An index that is not shown gives null.
  ExamOptionRow* rowOf(ExamQuestionView* v, qint64 index) const {
    for (ExamOptionRow* r : v->optionsColumn()->rows())
      if (r->option().index == index) return r;
    return nullptr;
  }
  // The option counted right, for a server set or one built on the device.
  qint64 rightOf(const ExamQuestion& q) {
    // A set built on the device has its answers in the repository's keys, by question id, as text;
    // the option with the same text is the right one. A question without a key, or with a key that
    // matches no option text, falls back to the order sent by the server.
    auto repo = container->read(examRepositoryProvider);
    const auto& keys = repo->answerKeys();
    if (keys.contains(q.id)) {
      for (const ExamOption& o : q.options)
        if (o.text == keys.value(q.id).correctAnswer) return o.index;
    }
    return rightOfServer(q);
  }
  // The first option that is not the right one: with options 0 to 3 and 0 right, it is 1. If no
  // option differs, the result is -1.
  qint64 wrongOf(const ExamQuestion& q) {
    for (const ExamOption& o : q.options)
      if (o.index != rightOf(q)) return o.index;
    return -1;
  }
  void startPractice() {
    tap(screen()->picker()->practiceButton());
    // The question view exists once a set with a question is shown, so this helper fits successful
    // loads. Cases that expect an error, an empty set or a held request tap the button themselves.
    ASSERT_TRUE(waitUntil([&] { return view() != nullptr; }));
    settle();
  }
  // Taps an option and waits until its check has been judged.
  void tapAnswer(qint64 index) {
    tap(rowOf(view(), index));
    // A judged answer sets the correct index while the flow is still busy with its hold; a failed
    // check sets none and frees the flow. Waiting for either keeps a failed check from running
    // into the timeout. On a judged answer the hold is still running at return, so the caller has
    // to step the ticker to reach the next question.
    ASSERT_TRUE(waitStill([&] { return flow()->correctIndex() >= 0 || !flow()->busy(); }));
    settle();
  }
  // Every remaining question answered right by tap.
  void answerRest() {
    // The last answer turns the body to the result and ends the loop. The guard of 40 rounds stops
    // a flow that does not advance from hanging the test.
    for (int guard = 0; guard < 40 && flow()->body() == PracticeFlow::Body::question; ++guard) {
      tapAnswer(rightOf(current()));
      // Just past the 1100 ms for which the feedback is held.
      stepTicker(1110);
      ASSERT_TRUE(waitStill([&] { return !flow()->busy(); }));
      settle();
    }
  }
  // Keeps the step data watched, as the ladder does, and counts its fetches.
  void watchStep() {
    // The callback is empty because the subscription itself is what matters: it keeps the provider
    // in use, so a reload of the step data shows up as a request. It is stored in the fixture to
    // last as long as the test.
    stepSub = container->listen(myCurrentStepProvider, scope.get(), [](const auto&, const auto&) {});
  }
  // Counts from the last clearLog(), so a test compares with an earlier count or clears the log
  // first.
  int stepFetches() { return int(server().logOf("GET", "/content/my-current").size()); }
  // A button of the dialog on screen.
  AppButton* dialogButton(const QString& label) const {
    // The label alone could also match a button of the page behind, so the parents are climbed
    // until a dialog shell is found. Null means that no open dialog has such a button.
    for (AppButton* b : scope->window()->findChildren<AppButton*>())
      if (b->isVisible() && b->options().label == label && b->parentWidget() && b->window()->findChild<AppDialogShell*>())
        for (QWidget* p = b; p; p = p->parentWidget())
          if (qobject_cast<AppDialogShell*>(p)) return b;
    return nullptr;
  }
  std::shared_ptr<OfflineService> offline() { return container->read(offlineServiceProvider); }
  state::Subscription stepSub;
};

TEST_F(Practice, VoiceAndTapToTheSavedResult) {
  openStudent();
  // The watch starts before the page opens, so that the save at the end has a listener to refetch
  // for.
  watchStep();
  push();
  EXPECT_EQ(screen()->title()->text(), "Tayyorgarlik");
  save("practice_picker_1280x800");
  EXPECT_FALSE(screen()->picker()->stacked());
  // A card grid of two 360-wide cards 14 apart: side by side from about 777 px.
  resize(800);
  // Two cards and their gap take 2 * 360 + 14 = 734 px, and the window needs some 43 px more
  // around them. So 800 still holds them side by side and 760 does not.
  EXPECT_FALSE(screen()->picker()->stacked());
  resize(760);
  EXPECT_TRUE(screen()->picker()->stacked());
  resize(480);
  EXPECT_TRUE(screen()->picker()->stacked());
  save("practice_picker_480x800");
  resize(1280);
  // Drops the fetches made while opening, so the step fetch counted at the end can be put down to
  // the save.
  server().clearLog();
  startPractice();
  EXPECT_EQ(screen()->title()->text(), "Mashq testi");
  EXPECT_EQ(server().lastQuery("GET", "/exams/practice").value("stepId").toString(), "12");
  ASSERT_TRUE(waitForCall("audio.speak")) << "the first prompt is spoken";
  const int n = int(flow()->set()->questions.size());
  // One question goes to the voice, one to the wrong tap, and at least one has to be left for
  // answerRest().
  ASSERT_GE(n, 3);

  // By voice, right: green only, held 1100 ms.
  AppHaptics::clearRecorded();
  {
    // A copy, because current() points to the next question once the hold has run out.
    const ExamQuestion q = current();
    // The words to be recognised are set up before the mic is tapped, so that they are there when
    // listening begins.
    for (const ExamOption& o : q.options)
      if (o.index == rightOf(q)) speakInto(1, o.text);
    tap(view()->micCard()->pulse()->disc());
    ASSERT_TRUE(waitForCall("stt.listen"));
    ASSERT_TRUE(waitStill([&] { return flow()->micState() == ExamMicState::listening; }));
    // Moves the host's clock in steps of 100 ms until listening ends, for 8 seconds at most.
    for (int t = 0; t < 80 && flow()->micState() == ExamMicState::listening; ++t) stepHost(100);
    ASSERT_TRUE(waitStill([&] { return flow()->correctIndex() >= 0 || !flow()->busy(); }));
    settle();
    // A spoken answer is sent as text in givenAnswer, for the check to match to an option.
    const QJsonObject sent = server().lastBody("POST", "/exams/practice/check");
    EXPECT_TRUE(sent.contains("givenAnswer")) << QJsonDocument(sent).toJson().toStdString();
    // Matching the spoken words is up to the check, so the marks are looked at when it counted
    // them right. The totals below start from afterFirst and hold either way.
    if (flow()->wrongIndex() == -1) {
      EXPECT_EQ(rowOf(view(), rightOf(q))->mark(), ExamOptionMark::correct);
      EXPECT_EQ(flow()->correct(), 1);
    }
    EXPECT_TRUE(flow()->busy());
    // 1090 ms is still inside the hold of 1100; the 30 after it bring the total to 1120 and let
    // the next question in.
    stepTicker(1090);
    EXPECT_EQ(flow()->index(), 0) << "the feedback stays 1100 ms";
    stepTicker(30);
    ASSERT_TRUE(waitStill([&] { return flow()->index() == 1; }));
  }
  // 1 if the spoken answer was counted right, else 0.
  const int afterFirst = flow()->correct();
  // By tap, wrong: red on the choice and green on the right one at once.
  {
    const ExamQuestion q = current();
    const qint64 wrong = wrongOf(q);
    // tapAnswer() returns while the hold is still running, so both marks can be read and saved
    // before the question changes.
    tapAnswer(wrong);
    EXPECT_EQ(flow()->wrongIndex(), wrong);
    EXPECT_EQ(rowOf(view(), wrong)->mark(), ExamOptionMark::wrong);
    EXPECT_EQ(rowOf(view(), rightOf(q))->mark(), ExamOptionMark::correct);
    EXPECT_EQ(AppHaptics::recorded().last(), AppHapticKind::heavyImpact);
    save("practice_question_wrong_1280x800");
    resize(480);
    save("practice_question_wrong_480x800");
    resize(1280);
    stepTicker(1110);
    ASSERT_TRUE(waitStill([&] { return flow()->index() == 2; }));
  }
  answerRest();
  ASSERT_EQ(flow()->body(), PracticeFlow::Body::result);
  const int c = flow()->correct();
  // All but the spoken and the wrongly tapped question are answered right. With n = 5 and the
  // voice right, that is 1 + 3 = 4: the subtitle says 4/5 and the mistakes 1/5.
  EXPECT_EQ(c, afterFirst + (n - 2));
  ASSERT_NE(flow()->resultView(), nullptr);
  EXPECT_EQ(flow()->resultView()->result().title, "Mashq tugadi");
  EXPECT_EQ(flow()->resultView()->result().subtitle, QStringLiteral("12-qadam · %1/%2 to'g'ri").arg(c).arg(n));
  EXPECT_EQ(flow()->resultView()->result().mistakeLabel, QStringLiteral("%1/%2").arg(n - c).arg(n));
  EXPECT_NE(flow()->resultView()->retryButton(), nullptr);
  EXPECT_EQ(flow()->resultView()->finishButton()->options().kind, AppButtonKind::ghost);
  // The whole body is compared, so an extra or missing field fails here too.
  EXPECT_EQ(server().lastBody("POST", "/home/practice"),
            (QJsonObject{{"stepId", 12}, {"totalQuestions", n}, {"correctCount", c}}));
  ASSERT_TRUE(waitUntil([&] { return stepFetches() >= 1; })) << "the step data is fetched again";
  EXPECT_EQ(flow()->saveNotice(), nullptr);
  save("practice_result_1280x800");
  resize(480);
  save("practice_result_480x800");
  resize(1280);

  // "Yakunlash": back to the picker.
  tap(flow()->resultView()->finishButton());
  turns();
  ASSERT_NE(screen()->picker(), nullptr);
  EXPECT_EQ(screen()->title()->text(), "Tayyorgarlik");
}

// A retry resets the index and the count at once but swaps the set when the new one arrives. The
// old set has two questions and the new one a single question, so their sizes tell which is on
// screen.
TEST_F(Practice, RetryKeepsTheOldSetUntilTheNewOneAndCountsAnew) {
  openStudent();
  push();
  // A two-question set, finished with one right.
  server().fault({{"path", "/exams/practice"}, {"body", setOf(2)}, {"times", 1}});
  startPractice();
  // Index 0 is right and index 1 below is wrong in a set from setOf(), which makes the count 1 of
  // 2.
  tapAnswer(0);
  stepTicker(1110);
  ASSERT_TRUE(waitStill([&] { return flow()->index() == 1; }));
  tapAnswer(1);
  stepTicker(1110);
  ASSERT_TRUE(waitStill([&] { return flow()->finished(); }));
  EXPECT_EQ(flow()->correct(), 1);

  // "Yana urinish" with a slow shorter set: the old set shows and takes no answers.
  server().fault({{"path", "/exams/practice"}, {"delayMs", 400}, {"body", setOf(1)}, {"times", 1}});
  // Removes the two checks of the first round, so that any check in the log from here on comes
  // from the tap on the old set.
  server().clearLog();
  tap(flow()->resultView()->retryButton());
  settle();
  EXPECT_TRUE(flow()->reloading());
  ASSERT_NE(view(), nullptr) << "the earlier set stays on screen";
  EXPECT_EQ(flow()->index(), 0);
  EXPECT_EQ(flow()->correct(), 0);
  // Falls inside the 400 ms for which the new set is held back.
  tap(rowOf(view(), 0));
  settle();
  EXPECT_EQ(server().logOf("POST", "/exams/practice/check").size(), 0) << "a tap on the old set is not checked";
  ASSERT_TRUE(waitStill([&] { return !flow()->reloading(); }));
  EXPECT_EQ(flow()->set()->questions.size(), 1);
  tapAnswer(0);
  stepTicker(1110);
  ASSERT_TRUE(waitStill([&] { return flow()->finished(); }));
  // 1/1 shows that the count began again; the right answer of the first round would have made it
  // 2.
  EXPECT_EQ(flow()->resultView()->result().subtitle, QString::fromUtf8("12-qadam · 1/1 to'g'ri"));
  EXPECT_EQ(server().lastBody("POST", "/home/practice").value("totalQuestions").toInt(), 1);
}

// "Yana urinish" whose set fails, then the error view's "Qayta urinish": the
// earlier set shown meanwhile takes no answers either.
TEST_F(Practice, RetryAfterAFailedRetryTakesNoAnswersOnTheOldSet) {
  openStudent();
  push();
  server().fault({{"path", "/exams/practice"}, {"body", setOf(1)}, {"times", 1}});
  startPractice();
  tapAnswer(0);
  stepTicker(1110);
  ASSERT_TRUE(waitStill([&] { return flow()->finished(); }));

  server().fault({{"path", "/exams/practice"}, {"status", 422},
                  {"body", QJsonObject{{"message", "Mashq savollari hozir tayyor emas"}}}, {"times", 1}});
  tap(flow()->resultView()->retryButton());
  // The failed retry shows the error although the flow still holds the earlier set, and that is
  // the set the next retry could bring back.
  ASSERT_TRUE(waitStill([&] { return flow()->body() == PracticeFlow::Body::error; }));
  auto* error = qobject_cast<StateView*>(flow()->content());
  ASSERT_NE(error, nullptr);
  ASSERT_NE(error->button(), nullptr);
  server().fault({{"path", "/exams/practice"}, {"delayMs", 400}, {"body", setOf(2)}, {"times", 1}});
  server().clearLog();
  tap(error->button());
  settle();
  EXPECT_TRUE(flow()->reloading()) << "the old set shown again as if it could be answered";
  // Either no question or the old one may be on screen while the set loads; the tap is tried when
  // there is something to tap.
  if (view()) {
    tap(rowOf(view(), 0));
    settle();
  }
  EXPECT_EQ(server().logOf("POST", "/exams/practice/check").size(), 0) << "a tap on the old set is not checked";
  EXPECT_EQ(flow()->correct(), 0);
  // The earlier set has one question, so a size of two proves that the new one has arrived.
  ASSERT_TRUE(waitStill([&] { return !flow()->reloading() && flow()->set()->questions.size() == 2; }));
  EXPECT_EQ(flow()->index(), 0);
}

// A refusal with a status is an answer from the server, so the result is not queued: the server's
// message is shown after the prefix of the notice. Nothing was saved, so there is no reason to
// reload the step.
TEST_F(Practice, ARefusedSaveStillShowsTheResultAndFetchesNothing) {
  openStudent();
  watchStep();
  push();
  server().fault({{"path", "/exams/practice"}, {"body", setOf(1)}, {"times", 1}});
  server().fault({{"path", "/home/practice"}, {"status", 422}, {"body", QJsonObject{{"message", "To'g'ri javoblar soni noto'g'ri"}}}, {"times", 1}});
  startPractice();
  // Lets the fetches from opening the page come in before they are counted; a late one would look
  // like a reload after the save.
  turns(10);
  const int fetches = stepFetches();
  tapAnswer(0);
  stepTicker(1110);
  ASSERT_TRUE(waitStill([&] { return flow()->finished(); }));
  ASSERT_NE(flow()->saveNotice(), nullptr);
  EXPECT_EQ(flow()->saveNotice()->text(), QString::fromUtf8("Natija saqlanmadi: To'g'ri javoblar soni noto'g'ri"));
  EXPECT_EQ(flow()->saveNotice()->tone(), NoticeTone::danger);
  turns(10);
  EXPECT_EQ(stepFetches(), fetches) << "the step data is not fetched again";
  save("practice_result_unsaved_1280x800");
}

TEST_F(Practice, OfflineFromTheDownloadedPackages) {
  openStudent();
  auto service = offline();
  ASSERT_NE(service, nullptr);
  // Two package requests have to be logged and the refresh finished. Stopping the server any
  // earlier could leave the device without the material to build a set from.
  ASSERT_TRUE(waitUntil([&] { return !service->refreshing() && server().logOf("GET", "/offline/packages").size() >= 2; }))
      << "the packages are downloaded at start";
  turns(10);
  // The baseline for the end of the test, where exactly one more entry has to be waiting.
  const int pending = service->pendingCount();
  push();
  // The server stops before the set is asked for, so the set, the checks and the save all have to
  // do without it.
  stopServer();
  startPractice();
  ASSERT_EQ(flow()->body(), PracticeFlow::Body::question) << (flow()->error() ? flow()->error()->toStdString() : "");
  auto repo = container->read(examRepositoryProvider);
  // Sets built on the device leave their answers in the repository, and rightOf() reads them there
  // for answerRest().
  EXPECT_TRUE(repo->answerKeys().contains(current().id)) << "the set was built on the device";
  answerRest();
  ASSERT_EQ(flow()->body(), PracticeFlow::Body::result);
  EXPECT_EQ(flow()->saveNotice(), nullptr) << "a queued result shows nothing more";
  EXPECT_EQ(flow()->correct(), int(flow()->set()->questions.size())) << "checked on the device";
  ASSERT_TRUE(waitUntil([&] { return service->pendingCount() == pending + 1; })) << "queued";
}

TEST_F(Practice, WithoutAnOfflineStoreTheResultIsNotSaved) {
  openStudent({480, 800}, false);
  push();
  server().fault({{"path", "/exams/practice"}, {"body", setOf(1)}, {"times", 1}});
  startPractice();
  // Returns during the hold, which leaves time to set the fault before the save is sent.
  tapAnswer(0);
  // The server goes during the hold: the save can only be queued, and there is nowhere to.
  server().fault({{"path", "/home/practice"}, {"kind", "close"}, {"times", 1}});
  stepTicker(1110);
  ASSERT_TRUE(waitStill([&] { return flow()->finished(); }));
  ASSERT_NE(flow()->saveNotice(), nullptr);
  // The prefix and the reason are checked apart, so wording around the reason may change.
  EXPECT_TRUE(flow()->saveNotice()->text().startsWith(QStringLiteral("Natija saqlanmadi: ")));
  EXPECT_TRUE(flow()->saveNotice()->text().contains(QStringLiteral("Oflayn xotira tayyor emas")))
      << flow()->saveNotice()->text().toStdString();
}

TEST_F(Practice, MockFailRetryFinishAndOfflineStart) {
  openStudent();
  push();
  server().clearLog();
  tap(screen()->picker()->mockButton());
  ASSERT_TRUE(waitUntil([&] { return runner() && runner()->questionView(); }));
  EXPECT_EQ(screen()->title()->text(), "MOCK imtihon");
  EXPECT_EQ(server().lastBody("POST", "/exams/start"), (QJsonObject{{"isMock", true}}));
  EXPECT_FALSE(runner()->questionView()->props().palette.isNight());
  EXPECT_EQ(mock()->header()->pillText(), "Xatolar 0/3");
  EXPECT_FALSE(mock()->header()->pillRed());
  // Kept to tell the retried attempt from this one and to look for a finish that must not be sent.
  const QString first = mock()->attempt()->attemptId;
  save("mock_question_1280x800");

  // A wrong answer holds 1.2 s and turns the pill red.
  auto wrongTap = [&](int mistakes) {
    // The mistakes argument is the total expected after this tap. The helper returns while the
    // hold is running, so each caller steps the ticker before the next tap.
    const ExamQuestion q = *runner()->question();
    qint64 right = -1;
    {
      // The right option follows from the number at the end of the id: for "-q6" it is (6 - 1) % 4
      // = 1, the second option. An id that does not split in two counts as question 1, which makes
      // the first option right.
      const QStringList parts = q.id.split(QStringLiteral("-q"));
      const int number = parts.size() == 2 ? parts.at(1).toInt() : 1;
      right = q.options.at((number - 1) % 4).index;
    }
    // The first option will do unless it is the right one; then the second is taken.
    qint64 wrong = q.options.first().index == right ? q.options.at(1).index : q.options.first().index;
    tap(rowOf(runner()->questionView(), wrong));
    ASSERT_TRUE(waitStill([&] { return mock()->attempt()->mistakeCount == mistakes; }));
    settle();
  };
  wrongTap(1);
  EXPECT_TRUE(mock()->header()->pillRed());
  EXPECT_EQ(mock()->header()->pillText(), "Xatolar 1/3");
  // 1190 ms is just short of the hold of 1200, and the 30 after it make 1220.
  stepTicker(1190);
  EXPECT_TRUE(runner()->busy()) << "held 1.2 s";
  stepTicker(30);
  ASSERT_TRUE(waitStill([&] { return !runner()->busy(); }));
  wrongTap(2);
  stepTicker(1250);
  ASSERT_TRUE(waitStill([&] { return !runner()->busy(); }));
  // The third mistake reaches the limit shown in the pill, so the result follows the hold in place
  // of a question.
  wrongTap(3);
  stepTicker(1250);
  ASSERT_TRUE(waitStill([&] { return runner()->resultView() != nullptr; }));
  EXPECT_EQ(runner()->result()->status, "YIQILDI");
  EXPECT_FALSE(mock()->running());
  ASSERT_NE(runner()->resultView()->retryButton(), nullptr);
  save("mock_result_fail_1280x800");
  resize(480);
  save("mock_result_fail_480x800");
  resize(1280);

  // "Yana urinish": a new attempt on a fresh runner; no finish for the one on screen.
  QPointer<ExamRunner> old = runner();
  tap(runner()->resultView()->retryButton());
  ASSERT_TRUE(waitUntil([&] { return runner() && mock()->attempt() && mock()->attempt()->attemptId != first; }));
  // The QPointer turns null when its runner is deleted, which shows that the retry replaced the
  // runner and did not reuse it.
  EXPECT_TRUE(old.isNull());
  EXPECT_EQ(server().logOf("POST", "/exams/" + first + "/finish").size(), 0);
  const QString second = mock()->attempt()->attemptId;

  // Three wrong again, then "Yakunlash": the finish, then the picker.
  for (int i = 1; i <= 3; ++i) {
    // Each round waits for the mistake count to reach i, which starts from zero again with the new
    // attempt.
    wrongTap(i);
    stepTicker(1250);
    settle();
  }
  ASSERT_TRUE(waitStill([&] { return runner()->resultView() != nullptr; }));
  tap(runner()->resultView()->finishButton());
  ASSERT_TRUE(waitUntil([&] { return screen()->picker() != nullptr; }));
  // Leaving by "Yakunlash" posts one finish for the attempt on screen, whereas the retry above
  // posted none for the first.
  EXPECT_EQ(server().logOf("POST", "/exams/" + second + "/finish").size(), 1);

  // Offline start: the error view, its retry starts again.
  server().fault({{"path", "/exams/start"}, {"kind", "close"}, {"times", 1}});
  tap(screen()->picker()->mockButton());
  ASSERT_TRUE(waitUntil([&] { return mock() && mock()->error(); }));
  auto* error = qobject_cast<StateView*>(mock()->content());
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->options().title, "Ma'lumot olinmadi");
  ASSERT_NE(error->button(), nullptr);
  EXPECT_EQ(error->button()->options().label, "Qayta urinish");
  tap(error->button());
  // The fault was good for one request, so the second start reaches the server.
  ASSERT_TRUE(waitUntil([&] { return runner() != nullptr; }));
}

// Without an exam the MOCK button loses its heading and is drawn softer, but it starts an attempt
// just the same.
TEST_F(Practice, PickerWithoutAnExamStillStartsTheMock) {
  openStudent({480, 800});
  push(false);
  EXPECT_EQ(screen()->picker()->mockHeading(), nullptr);
  EXPECT_EQ(screen()->picker()->mockButton()->options().kind, AppButtonKind::soft);
  tap(screen()->picker()->mockButton());
  ASSERT_TRUE(waitUntil([&] { return runner() != nullptr; }));
}

// Late recognitions are dropped whole: during the hold and after the
// question changed. A malformed set or check never leaves a placeholder.
TEST_F(Practice, LateSpeechAndMalformedAnswers) {
  openStudent();
  push();
  startPractice();
  // Plays the host's side of the speech channel and sends a result whenever the test wants one,
  // even when no listening is open. That is how a recognition can come in late.
  auto hostSays = [&](const QString& text) {
    engine::MethodChannel ch(hostEnd(), "uz.zarvek/stt");
    engine::EncodableMap m;
    m.emplace(engine::EncodableValue("text"), engine::EncodableValue(text.toStdString()));
    ch.invokeMethod("onResult", engine::EncodableValue(std::move(m)));
    settle();
  };
  tap(view()->micCard()->pulse()->disc());
  ASSERT_TRUE(waitForCall("stt.listen"));
  ASSERT_TRUE(waitStill([&] { return flow()->micState() == ExamMicState::listening; }));
  // Taken from the first question and said again after the second has appeared, so it is stored
  // before the flow moves on.
  const QString spoken = current().options.first().text;
  // The tap is made while the mic is still listening, which is what leaves a recognition to come
  // in late.
  tapAnswer(rightOf(current()));
  ASSERT_TRUE(flow()->busy());
  // Includes the check of the tap itself, so the late words must add nothing to it.
  const int checks = int(server().logOf("POST", "/exams/practice/check").size());
  hostSays(spoken);
  EXPECT_EQ(int(server().logOf("POST", "/exams/practice/check").size()), checks) << "dropped during the hold";
  EXPECT_FALSE(flow()->heard().has_value());
  stepTicker(1110);
  ASSERT_TRUE(waitStill([&] { return flow()->index() == 1 && !flow()->busy(); }));
  EXPECT_GE(calls("stt.cancel"), 1) << "the old listening is cancelled before the next prompt";
  hostSays(spoken);
  EXPECT_EQ(int(server().logOf("POST", "/exams/practice/check").size()), checks) << "dropped after the question changed";
  EXPECT_EQ(flow()->micState(), ExamMicState::idle);

  // A malformed check: the message line, the question answers again.
  server().fault({{"path", "/exams/practice/check"}, {"kind", "malformed"}, {"times", 1}});
  // Which option is tapped does not matter here, since the check is answered with something
  // unreadable.
  tap(rowOf(view(), 0));
  ASSERT_TRUE(waitStill([&] { return !flow()->busy(); }));
  EXPECT_FALSE(flow()->message().value_or("").isEmpty());
  EXPECT_EQ(flow()->index(), 1);

  // A malformed set: the error view or a set, never the placeholder.
  tap(screen()->backButton());
  // The practice is still running, so the back button opens the dialog and the page closes after
  // "Chiqaman".
  turns(10);
  ASSERT_NE(dialogButton("Chiqaman"), nullptr);
  tap(dialogButton("Chiqaman"));
  ASSERT_TRUE(waitUntil([&] { return screen() == nullptr; }));
  push();
  server().fault({{"path", "/exams/practice"}, {"kind", "nonObject"}, {"times", 1}});
  // Tapped directly because startPractice() would insist on a question view, and this load may end
  // in the error view.
  tap(screen()->picker()->practiceButton());
  ASSERT_TRUE(waitUntil([&] { return flow() && flow()->body() != PracticeFlow::Body::loading; }));
  EXPECT_NE(flow()->body(), PracticeFlow::Body::loading);
}

// While a set loads, a MOCK attempt starts, or an attempt has neither question
// nor result, the placeholder stands across the flow: at least half its width
// (up to 760) and centred in it, at a wide and a narrow window.
TEST_F(Practice, LoadingPlaceholdersStandCentredAcrossTheFlow) {
  // The placeholder is a function because its widget does not exist when the table is built; it is
  // looked up afresh at each poll.
  struct Row {
    const char* name;
    QJsonObject fault;
    bool mock;
    std::function<QWidget*()> placeholder;
  };
  const std::vector<Row> rows{
      {"practice set loading",
       {{"path", "/exams/practice"}, {"kind", "delay"}, {"delayMs", 60000}},
       false,
       [&]() -> QWidget* { return flow() ? findVisibleIn<SkeletonParagraph>(flow()) : nullptr; }},
      {"MOCK attempt starting",
       {{"path", "/exams/start"}, {"kind", "delay"}, {"delayMs", 60000}},
       true,
       [&]() -> QWidget* { return mock() ? findVisibleIn<SkeletonParagraph>(mock()) : nullptr; }},
      {"runner without question or result",
       {{"path", "/exams/start"}, {"body", QJsonObject{{"attemptId", "fake-1"}, {"maxMistakes", 12}, {"isMock", true}}}},
       true,
       [&]() -> QWidget* {
         // Two steps: first the runner's own loading area, then a skeleton line inside it. A
         // skeleton elsewhere on the page does not count.
         QWidget* loading = runner() ? findVisibleIn<QWidget>(runner(), "examLoading") : nullptr;
         return loading ? findVisibleIn<Skeleton>(loading) : nullptr;
       }},
  };
  openStudent();
  for (const QSize size : {QSize(1280, 800), QSize(480, 800)}) {
    resize(size.width(), size.height());
    for (const Row& r : rows) {
      SCOPED_TRACE(std::string(r.name) + " at " + std::to_string(size.width()));
      push();
      server().fault(r.fault);
      tap(r.mock ? screen()->picker()->mockButton() : screen()->picker()->practiceButton());
      ASSERT_TRUE(waitUntil([&] { return r.placeholder() != nullptr; }));
      settle();
      QWidget* lines = r.placeholder();
      // The flow under test is the frame to measure in, so the window's own margins and the page
      // header do not shift the result.
      QWidget* area = r.mock ? static_cast<QWidget*>(mock()) : flow();
      const QRect at(lines->mapTo(area, QPoint()), lines->size());
      // Half the flow, but no more than 760 is asked for: a flow 1280 wide needs 640, one 480 wide
      // needs 240.
      EXPECT_GE(at.width(), std::min(area->width() / 2, 760)) << "flow " << area->width() << " wide";
      EXPECT_LE(std::abs(at.left() - (area->width() - at.right() - 1)), 1)
          << "left gap " << at.left() << ", right gap " << area->width() - at.right() - 1;
      save(QStringLiteral("placeholder_%1_%2").arg(QString(r.name).replace(' ', '_')).arg(size.width()));
      // These faults have no times limit and would hit the next row as well, so they are removed
      // and the requests still held are let go before the next page opens.
      server().control("DELETE", "/faults");
      server().control("POST", "/faults/release");
      QPointer<PracticeScreen> page = screen();
      router()->pop();
      // Waits until the page is deleted, because screen() would otherwise still find the old one
      // after the next push.
      ASSERT_TRUE(waitUntil([&] { return page.isNull(); }));
    }
  }
}

// Back in every state: a dialog while a flow runs ("Qolaman" changes
// nothing), else the page closes at once.
// Each part takes two of the states in its own program; the parts run apart.
class PracticeParts : public Practice, public ::testing::WithParamInterface<size_t> {};

TEST_P(PracticeParts, BackInEveryState) {
  openStudent();
  struct Row {
    const char* name;
    std::function<void()> reach;
    bool dialog;
  };
  // Each row brings a fresh page to one state and says whether leaving it has to be confirmed. The
  // ASSERTs inside reach return from the lambda, not from the test.
  const std::vector<Row> rows{
      {"picker", [] {}, false},
      {"loading",
       [&] {
         server().fault({{"path", "/exams/practice"}, {"kind", "delay"}, {"delayMs", 2000}, {"times", 1}});
         tap(screen()->picker()->practiceButton());
         settle();
       },
       false},
      {"error",
       [&] {
         // The fault has to be set before the tap that sends the request.
         server().fault({{"path", "/exams/practice"}, {"status", 404}, {"body", QJsonObject{{"message", "yo'q"}}}, {"times", 1}});
         tap(screen()->picker()->practiceButton());
         ASSERT_TRUE(waitUntil([&] { return flow()->error().has_value(); }));
       },
       false},
      {"empty set",
       [&] {
         server().fault({{"path", "/exams/practice"}, {"body", setOf(0)}, {"times", 1}});
         tap(screen()->picker()->practiceButton());
         ASSERT_TRUE(waitUntil([&] { return flow()->body() == PracticeFlow::Body::empty; }));
       },
       false},
      {"running practice", [&] { startPractice(); }, true},
      {"practice result",
       [&] {
         server().fault({{"path", "/exams/practice"}, {"body", setOf(1)}, {"times", 1}});
         startPractice();
         tapAnswer(0);
         stepTicker(1110);
         ASSERT_TRUE(waitStill([&] { return flow()->finished(); }));
       },
       false},
      {"running MOCK",
       [&] {
         tap(screen()->picker()->mockButton());
         ASSERT_TRUE(waitUntil([&] { return runner() != nullptr; }));
       },
       true},
      {"MOCK result",
       [&] {
         tap(screen()->picker()->mockButton());
         ASSERT_TRUE(waitUntil([&] { return runner() != nullptr; }));
         // The path holds the attempt id, so the fault can be set only after the attempt has
         // started. The canned answer already carries a passed result, which ends the exam after
         // one tap.
         server().fault({{"path", "/exams/" + mock()->attempt()->attemptId + "/answer"},
                         {"body", QJsonObject{{"recognized", true}, {"isCorrect", true}, {"chosenIndex", 0}, {"status", "OTDI"},
                                              {"result", QJsonObject{{"status", "OTDI"}, {"title", "Tabriklaymiz!"}}}}},
                         {"times", 1}});
         tap(rowOf(runner()->questionView(), runner()->question()->options.first().index));
         ASSERT_TRUE(waitStill([&] { return runner()->resultView() != nullptr; }));
       },
       false},
  };
  // Part p runs rows 2p and 2p + 1: part 2 takes rows 4 and 5, the running practice and its
  // result. This line fails a part that would have no row.
  ASSERT_LT(GetParam() * 2, rows.size());
  for (size_t i = GetParam() * 2; i < std::min(rows.size(), GetParam() * 2 + 2); ++i) {
    const Row& r = rows[i];
    SCOPED_TRACE(r.name);
    push();
    r.reach();
    QPointer<PracticeScreen> page = screen();
    // The state before the dialog, compared after "Qolaman". The index is -1 when no practice flow
    // is there.
    const int index = flow() ? flow()->index() : -1;
    const QString attempt = mock() && mock()->attempt() ? mock()->attempt()->attemptId : QString();
    tap(page->backButton());
    turns(10);
    if (r.dialog) {
      ASSERT_TRUE(AppModal::isOpen(page->window())) << "the leave dialog";
      ASSERT_NE(dialogButton("Qolaman"), nullptr);
      ASSERT_NE(dialogButton("Chiqaman"), nullptr);
      if (std::string(r.name) == "running practice") save("practice_leave_dialog_1280x800");
      // Staying is tried first and leaving second, so one row covers both answers and also shows
      // that the dialog can be opened again.
      tap(dialogButton("Qolaman"));
      turns(20);
      // Gives a closing animation time to end before the page is looked at.
      stepTicker(400);
      ASSERT_FALSE(page.isNull());
      EXPECT_EQ(screen(), page.data()) << "Qolaman keeps the flow";
      if (flow()) {
        EXPECT_EQ(flow()->index(), index);
      }
      if (mock()) {
        EXPECT_EQ(mock()->attempt()->attemptId, attempt);
      }
      tap(page->backButton());
      turns(10);
      ASSERT_NE(dialogButton("Chiqaman"), nullptr);
      tap(dialogButton("Chiqaman"));
      ASSERT_TRUE(waitUntil([&] { return page.isNull(); })) << "Chiqaman closes the page";
    } else {
      ASSERT_TRUE(waitUntil([&] { return page.isNull(); })) << "closed at once";
    }
    EXPECT_EQ(router()->pushedCount(), 0);
    // The loading row leaves a request held at the server; it is let go here, and the ticker run
    // on, before the next row opens its page.
    server().control("POST", "/faults/release");
    turns(10);
    stepTicker(2000);
  }
}

// Eight rows in pairs make four parts, 0 to 3, as the end of Range is left out. A ninth row would
// need a fifth part, or it would not run.
INSTANTIATE_TEST_SUITE_P(Pairs, PracticeParts, ::testing::Range(size_t(0), size_t(4)));

// The page goes in the middle of each wait: nothing runs on after it. Two
// waits to a part, each part in its own program.
class PracticeClosedParts : public Practice, public ::testing::WithParamInterface<size_t> {};

TEST_P(PracticeClosedParts, ClosedMidWait) {
  openStudent();
  struct Row {
    const char* name;
    std::function<void()> reach;
  };
  // The delays of 60 seconds outlast the test's own waits, so the requests stay open until the
  // release below.
  const std::vector<Row> rows{
      {"during the load",
       [&] {
         server().fault({{"path", "/exams/practice"}, {"kind", "delay"}, {"delayMs", 60000}, {"times", 1}});
         tap(screen()->picker()->practiceButton());
       }},
      {"during a check",
       [&] {
         startPractice();
         server().fault({{"path", "/exams/practice/check"}, {"kind", "delay"}, {"delayMs", 60000}, {"times", 1}});
         // A plain tap, because tapAnswer() would wait for the verdict that is being held back.
         tap(rowOf(view(), 0));
       }},
      {"during the hold",
       [&] {
         startPractice();
         tapAnswer(0);
         // 300 ms into the hold of 1100, so the step to the next question is still to come when
         // the page goes.
         stepTicker(300);
       }},
      {"during the save",
       [&] {
         server().fault({{"path", "/exams/practice"}, {"body", setOf(1)}, {"times", 1}});
         server().fault({{"path", "/home/practice"}, {"kind", "delay"}, {"delayMs", 60000}, {"times", 1}});
         startPractice();
         tapAnswer(0);
         // Runs out the hold of the single question, which sends the save that the server then
         // holds.
         stepTicker(1110);
       }},
      {"in the leave dialog",
       [&] {
         startPractice();
         tap(screen()->backButton());
         turns(10);
         ASSERT_TRUE(AppModal::isOpen(screen()->window()));
       }},
      {"during the MOCK start",
       [&] {
         server().fault({{"path", "/exams/start"}, {"kind", "delay"}, {"delayMs", 60000}, {"times", 1}});
         tap(screen()->picker()->mockButton());
       }},
  };
  ASSERT_LT(GetParam() * 2, rows.size());
  for (size_t i = GetParam() * 2; i < std::min(rows.size(), GetParam() * 2 + 2); ++i) {
    const Row& r = rows[i];
    SCOPED_TRACE(r.name);
    push();
    r.reach();
    QPointer<PracticeScreen> page = screen();
    // Popped through the router and not by the back button, so a running flow is closed without
    // its dialog being asked.
    router()->pop();
    ASSERT_TRUE(waitUntil([&] { return page.isNull(); }));
    // A dialog left open answers into a page that is gone: the ladder stays.
    if (AppButton* leave = dialogButton("Chiqaman")) tap(leave);
    // The counts are taken after the page is gone and before the held requests are released, so
    // any growth comes from work that outlived the page.
    const int speaks = calls("audio.speak");
    const int posted = int(server().logOf("POST", "/home/practice").size());
    const int fetched = stepFetches();
    // What the server held answers now, into a page that is gone.
    server().control("POST", "/faults/release");
    QTest::qWait(100);
    // Longer than the holds of 1100 and 1200 ms, so a timer left behind by the page would fire
    // here.
    stepTicker(1600);
    turns(10);
    EXPECT_EQ(router()->location(), "/oquvchi");
    EXPECT_EQ(router()->pushedCount(), 0);
    EXPECT_EQ(calls("audio.speak"), speaks) << "nothing is spoken after the close";
    // In the save row the post had left before the page closed, so there the reload of the step is
    // looked for instead of silence.
    if (std::string(r.name) != "during the save") {
      EXPECT_EQ(int(server().logOf("POST", "/home/practice").size()), posted) << "leaving saves nothing";
    } else {
      // The ladder left on screen counts the result the server now holds.
      EXPECT_TRUE(waitUntil([&] { return stepFetches() > fetched; })) << "the saved result did not reload the step";
    }
  }
}

// Six rows in pairs make three parts, 0 to 2. Another row needs the range to grow with it.
INSTANTIATE_TEST_SUITE_P(Pairs, PracticeClosedParts, ::testing::Range(size_t(0), size_t(3)));
