// The exam station in the real program: signed in as the branch's exam
// computer, the waiting list from the local server, exams started, answered
// by voice and by tap, left and resumed, refused, run back to back.
#include <QtCore/QJsonDocument>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include "await_task.h"
#include "core/exam_repository.h"
#include "core/models/exam_models.h"
#include "program_rig.h"
#include "router/router.h"
#include "screens/exam/exam_question_parts.h"
#include "screens/exam/exam_question_view.h"
#include "screens/exam/exam_result_view.h"
#include "screens/exam/exam_runner.h"
#include "screens/exam/exam_station_parts.h"
#include "screens/exam/exam_station_screen.h"
#include "screens/login/login_screen.h"
#include "theme/app_context.h"
#include "theme/app_motion.h"
#include "widgets/app_back_scope.h"
#include "widgets/app_button.h"
#include "widgets/app_text.h"
#include "widgets/learner.h"
#include "widgets/lazy_list.h"
#include "widgets/nav_chrome.h"
#include "widgets/page_states.h"
#include "widgets/snack_bar.h"

using namespace program_rig;

namespace {

// The local server puts the right option of its n-th question (from 1) at n - 1 mod 4.
qint64 rightOf(const ExamQuestion& q) {
  // An id ending in "-q6" splits in two and gives number 6, so position 5 % 4 = 1, the second
  // option. An id that does not split in exactly two counts as question 1. The result is the
  // option's own index field, not its position, or -1 when the question has too few options.
  const QStringList parts = q.id.split(QStringLiteral("-q"));
  const int number = parts.size() == 2 ? parts.at(1).toInt() : 1;
  const int position = (number - 1) % 4;
  return position < q.options.size() ? q.options.at(position).index : -1;
}

// Takes the first option whose index is not the right one, so the same question gets the same
// wrong answer each time; -1 means that no option differs.
qint64 wrongOf(const ExamQuestion& q) {
  for (const ExamOption& o : q.options)
    if (o.index != rightOf(q)) return o.index;
  return -1;
}

}  // namespace

// The accessors look the page up again at each call and keep no pointer, because the runner and
// the list body come and go as exams start and end. They return null while their owner is absent,
// but row() and current() dereference the runner unchecked, so call those only once startFrom has
// succeeded.
class Station : public ExamProgram {
 protected:
  void openStation(QSize size = {1280, 800}) {
    open(size);
    signIn("900000006", "station123", QStringLiteral("/exam-stansiya"));
  }
  ExamStationScreen* station() const { return dynamic_cast<ExamStationScreen*>(page()); }
  WaitingBody* body() const { return station() ? station()->waitingBody() : nullptr; }
  ExamRunner* runner() const { return station() ? station()->runner() : nullptr; }
  WaitingCard* card(const QString& id) const { return body() ? body()->card(id) : nullptr; }
  // Asks for the list as well as the body, because an answer without items leaves the body with a
  // null list. The card "s-1" is the one most tests start from.
  bool listShown() {
    return waitUntil([&] { return body() && body()->list() && card(QStringLiteral("s-1")); });
  }
  // Finds the row by its option's index, the value rightOf and wrongOf return, and not by its
  // place in the column.
  ExamOptionRow* row(qint64 index) const {
    for (ExamOptionRow* r : runner()->questionView()->optionsColumn()->rows())
      if (r->option().index == index) return r;
    return nullptr;
  }
  // A test that still needs the question after the exam has moved on takes a copy first, as the
  // voice step does with q.
  const ExamQuestion& current() const { return *runner()->question(); }
  // Starts the card's exam and waits for the first prompt to be spoken.
  void startFrom(const QString& id) {
    // A failed ASSERT leaves only this helper; the test that called it runs on.
    ASSERT_NE(card(id), nullptr) << id.toStdString();
    // Counted before the tap, so a prompt spoken in an earlier exam of the same test does not
    // satisfy the wait below.
    const int spoken = calls("audio.speak");
    tap(card(id)->button());
    ASSERT_TRUE(waitUntil([&] { return runner() && runner()->questionView(); })) << "no runner for " << id.toStdString();
    ASSERT_TRUE(waitForCall("audio.speak", spoken + 1)) << "the first prompt is spoken";
    settle();
  }
  void answerTap(qint64 index) {
    const int before = posts("/exams/" + station()->attempt()->attemptId + "/answer");
    tap(row(index));
    ASSERT_TRUE(waitStill([&] { return posts("/exams/" + station()->attempt()->attemptId + "/answer") == before + 1 && !runner()->busy(); }) ||
                waitStill([&] { return runner()->busy(); }));
    settle();
    stepTicker(1250);
    settle();
  }
  SnackBarHost* notices() const { return SnackBarHost::find(station()); }
};

TEST_F(Station, ListStartVoiceTapBackExitResumeFinish) {
  openStation();
  ASSERT_TRUE(listShown());
  // The heading counts what the server counted; the pills follow each row.
  ASSERT_NE(body()->readyLine(), nullptr);
  // The test asks the repository for the list itself and compares the page with that answer, so
  // the demo data can change its counts without breaking the heading check.
  const ExamWaitingList served = awaitTask(container->read(examRepositoryProvider)->waiting());
  EXPECT_EQ(body()->readyLine()->text(), QStringLiteral("%1/%2 tayyor").arg(served.ready).arg(served.total));
  EXPECT_EQ(int(body()->cards().size()), int(served.items.size()));
  ASSERT_NE(card("s-5"), nullptr);
  ASSERT_NE(card("s-5")->pill(), nullptr);
  EXPECT_EQ(card("s-5")->pill()->text(), "Ertaga");
  EXPECT_TRUE(card("s-5")->button()->isDisabled());
  ASSERT_NE(card("s-5")->blockedLine(), nullptr);
  EXPECT_EQ(card("s-1")->pill(), nullptr);
  EXPECT_FALSE(card("s-1")->button()->isDisabled());
  EXPECT_EQ(card("s-1")->button()->options().label, "Imtihonni boshlash");
  save("station_list_1280x800");
  resize(480);
  EXPECT_TRUE(body()->chipUnderBar()) << "the pill goes under the bar on compact";
  EXPECT_GT(body()->signOutButton()->width(), 400) << "full width on compact";
  save("station_list_480x800");
  resize(1280);

  // Start: the night runner, the first prompt spoken.
  server().clearLog();
  startFrom("s-1");
  // The whole body is compared, so an extra key in the start request fails as well. The resume
  // below expects the very same body.
  EXPECT_EQ(server().lastBody("POST", "/exams/start"), (QJsonObject{{"studentId", "s-1"}}));
  EXPECT_TRUE(runner()->questionView()->props().palette.isNight());
  const QString attemptId = station()->attempt()->attemptId;
  save("station_runner_1280x800");

  // A spoken right answer, then a tapped wrong one: the header's slots follow.
  {
    const ExamQuestion q = current();
    // The right option's words are set up before the microphone is tapped, so that they are there
    // once it listens.
    for (const ExamOption& o : q.options)
      if (o.index == rightOf(q)) speakInto(1, o.text);
    tap(runner()->questionView()->micCard()->pulse()->disc());
    ASSERT_TRUE(waitForCall("stt.listen"));
    ASSERT_TRUE(waitStill([&] { return runner()->micState() == ExamMicState::listening; }));
    // At most 80 steps of 100 while the microphone listens; the loop ends early as soon as it
    // leaves that state, and the wait below then looks for the next question.
    for (int t = 0; t < 80 && runner()->micState() == ExamMicState::listening; ++t) stepHost(100);
    ASSERT_TRUE(waitStill([&] { return current().id != q.id; })) << "the spoken answer moved the exam on";
    const QJsonObject sent = server().lastBody("POST", "/exams/" + attemptId + "/answer");
    EXPECT_TRUE(sent.contains("givenAnswer")) << QJsonDocument(sent).toJson().toStdString();
    EXPECT_EQ(station()->header()->slotsView()->mistakes(), 0);
  }
  // The first mistake: the header's slots and the attempt's own count must both go from 0 to 1.
  tap(row(wrongOf(current())));
  ASSERT_TRUE(waitStill([&] { return station()->header()->slotsView()->mistakes() == 1; }));
  EXPECT_EQ(station()->attempt()->mistakeCount, 1);
  stepTicker(1250);
  settle();
  resize(480);
  save("station_runner_480x800");
  EXPECT_TRUE(station()->header()->compactRows());
  resize(1280);

  // Back while the exam runs: the dark notice; the exam goes on.
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : station(), Qt::Key_Escape);
  turns();
  // The notice is looked up on the station page, which must still be there: the location, the
  // runner and the attempt id are checked after it.
  ASSERT_NE(notices(), nullptr);
  EXPECT_TRUE(notices()->showing());
  EXPECT_EQ(notices()->text(), "Imtihon ketmoqda");
  EXPECT_EQ(notices()->durationMs(), 3000);
  EXPECT_EQ(router()->location(), "/exam-stansiya");
  ASSERT_NE(runner(), nullptr);
  EXPECT_EQ(station()->attempt()->attemptId, attemptId);

  // The exit icon sends nothing; the refreshed list offers to resume.
  server().clearLog();
  tap(station()->header()->exitButton());
  ASSERT_TRUE(waitUntil([&] { return card("s-1") != nullptr; }));
  EXPECT_EQ(server().logOf("POST", "/exams/" + attemptId + "/finish").size(), 0);
  // Counts each POST whatever its path, since the check on the finish path alone would miss a
  // request sent elsewhere. The comparison adds 0 or 1 per log entry.
  int postsSent = 0;
  for (const QJsonValue& e : server().log()) postsSent += e.toObject().value("method").toString() == "POST";
  EXPECT_EQ(postsSent, 0) << "leaving by the exit icon sends nothing";
  EXPECT_EQ(server().logOf("GET", "/exams/waiting").size(), 1) << "the list is fetched again";
  ASSERT_NE(card("s-1")->pill(), nullptr);
  EXPECT_EQ(card("s-1")->pill()->text(), "Yarim qolgan");
  EXPECT_EQ(card("s-1")->button()->options().label, "Davom ettirish");

  // Resume: the studentId only; the same attempt on a fresh runner.
  server().clearLog();
  startFrom("s-1");
  EXPECT_EQ(server().lastBody("POST", "/exams/start"), (QJsonObject{{"studentId", "s-1"}}));
  EXPECT_EQ(station()->attempt()->attemptId, attemptId);
  // The mistake made before leaving comes back with the attempt; a fresh runner must not start
  // again from zero.
  EXPECT_EQ(station()->header()->slotsView()->mistakes(), 1);

  // Two more wrong taps fail it; finishing closes it and fetches the list again.
  for (int i = 0; i < 2; ++i) {
    tap(row(wrongOf(current())));
    // The resumed attempt already holds one mistake, so the count to wait for is 2 on the first
    // pass and 3 on the second, after which the result view is due.
    ASSERT_TRUE(waitStill([&] { return station()->header()->slotsView()->mistakes() == 2 + i; }));
    stepTicker(1250);
    settle();
  }
  ASSERT_TRUE(waitStill([&] { return runner()->resultView() != nullptr; }));
  // Cleared after the last answer, so that the log holds only what the finish button causes.
  server().clearLog();
  tap(runner()->resultView()->finishButton());
  ASSERT_TRUE(waitUntil([&] { return card("s-1") != nullptr; }));
  EXPECT_EQ(server().logOf("POST", "/exams/" + attemptId + "/finish").size(), 1);
  EXPECT_GE(server().logOf("GET", "/exams/waiting").size(), 1);
  EXPECT_EQ(station()->attempt(), std::nullopt);
}

TEST_F(Station, RefusedStartThenTwoStudentsBackToBackThenSignOut) {
  openStation();
  ASSERT_TRUE(listShown());
  // Refused: the message in the red box; every button works again.
  server().fault({{"path", "/exams/start"}, {"status", 403}, {"body", QJsonObject{{"message", "Bugun imtihon yopiq"}}}, {"times", 1}});
  tap(card("s-1")->button());
  // Read straight after the tap and before any wait, because the server's refusal ends this state.
  EXPECT_TRUE(station()->starting());
  EXPECT_TRUE(card("s-3")->button()->options().busy) << "one start in flight makes every button busy";
  tap(card("s-3")->button());
  ASSERT_TRUE(waitUntil([&] { return !station()->starting(); }));
  // The log is not cleared in this test, so the single entry is the refused start, and the tap on
  // the busy "s-3" added nothing.
  EXPECT_EQ(server().logOf("POST", "/exams/start").size(), 1) << "the second tap was not taken";
  ASSERT_NE(body()->errorBox(), nullptr);
  EXPECT_TRUE(body()->errorBox()->isVisible());
  EXPECT_EQ(body()->errorText()->text(), "Bugun imtihon yopiq");
  EXPECT_FALSE(card("s-1")->button()->options().busy);
  EXPECT_FALSE(card("s-1")->button()->isDisabled());
  save("station_refused_1280x800");

  // Two students one after the other: a fresh runner for each attempt.
  startFrom("s-1");
  // The body may be gone while an exam runs, so each step is checked for null. The line holds both
  // when the box is hidden and when there is no list page.
  EXPECT_FALSE(body() && body()->errorBox() && body()->errorBox()->isVisible());
  const QString first = station()->attempt()->attemptId;
  // A QPointer turns null when its object is destroyed, which a plain pointer could not show after
  // the exit.
  QPointer<ExamRunner> firstRunner = runner();
  tap(station()->header()->exitButton());
  ASSERT_TRUE(listShown());
  EXPECT_TRUE(firstRunner.isNull()) << "the first runner went with its exam";
  startFrom("s-3");
  EXPECT_NE(station()->attempt()->attemptId, first);
  EXPECT_EQ(station()->attempt()->studentId, "s-3");
  EXPECT_EQ(station()->header()->slotsView()->mistakes(), 0);
  tap(station()->header()->exitButton());
  ASSERT_TRUE(listShown());

  // Sign out: the login page.
  tap(body()->signOutButton());
  ASSERT_TRUE(waitUntil([&] { return dynamic_cast<LoginScreen*>(page()) != nullptr; }));
  EXPECT_EQ(router()->location(), "/kirish");
}

TEST_F(Station, ListStates) {
  // Failed, retried, then empty whatever the counts say.
  server().fault({{"path", "/exams/waiting"}, {"status", 500}, {"body", QJsonObject{{"message", "x"}}}, {"times", 1}});
  openStation();
  // The error view is the body's content itself, while the empty view further down sits inside the
  // content and is found with findChild.
  ASSERT_TRUE(waitUntil([&] { return body() && qobject_cast<StateView*>(body()->content()); }));
  auto* error = qobject_cast<StateView*>(body()->content());
  EXPECT_EQ(error->options().title, "Ma'lumot olinmadi");
  save("station_error_480x800");
  // The counts say 4 and 2 but items is empty, so the title checked below can only follow from the
  // items.
  server().fault({{"path", "/exams/waiting"}, {"body", QJsonObject{{"total", 4}, {"ready", 2}, {"items", QJsonArray()}}}, {"times", 1}});
  tap(error->button());
  ASSERT_TRUE(waitUntil([&] { return body()->content() && body()->content()->findChild<StateView*>(); }));
  EXPECT_EQ(body()->content()->findChild<StateView*>()->options().title, "Hozircha imtihon kutilmayapti");
  EXPECT_EQ(body()->list(), nullptr);
}

TEST_F(Station, WithoutAProfileTheStationHasItsPlainName) {
  server().fault({{"path", "/auth/me"}, {"status", 503}, {"times", -1}});
  openStation();
  ASSERT_TRUE(listShown());
  // Gives the failed profile request time to come back. Without it the plain name could be seen
  // merely because no answer had arrived yet.
  turns(10);
  EXPECT_EQ(body()->subtitle()->text(), "EXAM stansiya");
  // This fault was set with times -1, not for one request as elsewhere in these tests, so it is
  // taken away by hand.
  server().control("DELETE", "/faults");
}

TEST_F(Station, ProfileNamesTheStationAndBranch) {
  openStation();
  ASSERT_TRUE(listShown());
  // The page starts with its plain name and changes when the profile arrives, so the test waits
  // for the change before it looks for the separator.
  ASSERT_TRUE(waitUntil([&] { return body()->subtitle()->text() != "EXAM stansiya"; }));
  EXPECT_TRUE(body()->subtitle()->text().contains(QStringLiteral(" · "))) << body()->subtitle()->text().toStdString();
}

// The page goes while its start is on the wire: nothing runs on after it.
TEST_F(Station, ClosedDuringAStart) {
  openStation();
  ASSERT_TRUE(listShown());
  server().fault({{"path", "/exams/start"}, {"kind", "delay"}, {"delayMs", 300}, {"times", 1}});
  tap(card("s-1")->button());
  // If the start were already over, closing the page would prove nothing, so the test stops here
  // in that case.
  ASSERT_TRUE(station()->starting());
  close();
  // 450 ms outlasts the 300 ms delay, so the answer falls due with the program already closed.
  // Speech after that would mean that the start had run on.
  QTest::qWait(450);
  turns(10);
  EXPECT_EQ(calls("audio.speak"), 0);
}
