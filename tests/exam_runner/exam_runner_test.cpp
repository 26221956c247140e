// The exam runner end to end in the real program logic: real HTTP to the
// local server (its request log is the truth of what was sent), the host's
// own speech and audio channels with espeak-ng recordings as the microphone,
// and the kit ticker stepped by hand for the holds.
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include "exam_rig.h"
#include "screens/exam/exam_question_parts.h"
#include "screens/exam/exam_question_view.h"
#include "screens/exam/exam_result_view.h"
#include "theme/app_haptics.h"
#include "theme/app_motion.h"
#include "widgets/app_button.h"
#include "widgets/learner.h"

using namespace exam_test;

namespace {

// Event-loop turns with the ticker standing still.
void settle(int n = 10) {
  // One pass delivers what is queued at that moment, and a reply can queue further events, so
  // several passes let a chain of replies finish. Holds and the speaking look don't move here,
  // because they run on the ticker.
  for (int i = 0; i < n; ++i) QApplication::processEvents();
}

// Builds the server's JSON for a question from the one the runner shows, with the spoken text
// replaced. Id and options are kept, so a test can put the same question back and still tap by the
// old indexes. A section other than chuqur is written as TAKROR.
QJsonObject questionJson(const ExamQuestion& q, const QString& speakText) {
  QJsonArray options;
  for (const ExamOption& o : q.options) options.append(QJsonObject{{"index", o.index}, {"letter", o.letter}, {"text", o.text}});
  return QJsonObject{{"id", q.id},
                     {"counterLabel", q.counterLabel},
                     {"progressPercent", q.progressPercent},
                     {"section", q.section == ExamSection::chuqur ? "CHUQUR" : "TAKROR"},
                     {"sectionLabel", q.sectionLabel},
                     {"prompt", q.prompt},
                     {"speakText", speakText},
                     {"speakLang", q.speakLang},
                     {"options", options}};
}

// The host's calls carry their arguments as a map with string keys; this makes one with a single
// entry, such as text for onResult or message for onError.
engine::EncodableValue hostArgs(const char* key, const QString& value) {
  engine::EncodableMap m;
  m.emplace(engine::EncodableValue(key), engine::EncodableValue(value.toStdString()));
  return engine::EncodableValue(std::move(m));
}

}  // namespace

// Helpers for driving the runner. They go through the host's pointer on each call instead of
// keeping a runner or row, because the host can put a new runner in place and a question change
// can replace what the view shows.
class ExamRunnerFlow : public ExamRig {
 protected:
  ExamRunner* runner() const { return host->runner; }
  ExamQuestionView* view() const { return runner() ? runner()->questionView() : nullptr; }
  // Finds the row by the option's own index, which is what the server compares, not by its
  // position in the column. Gives null when no question view is up or no row has that index.
  ExamOptionRow* row(qint64 index) const {
    if (!view()) return nullptr;
    for (ExamOptionRow* r : view()->optionsColumn()->rows())
      if (r->option().index == index) return r;
    return nullptr;
  }
  // Needs a question on the runner, since it dereferences without a check. It is a reference into
  // the runner's state, so tests that compare across a change copy the id or text first.
  const ExamQuestion& current() const { return *runner()->question(); }
  void tapOption(qint64 index) { tap(row(index)); }
  void tapMic() { tap(view()->micCard()->pulse()->disc()); }
  // Counts entries since the last clearLog and returns at once if enough are already there. A test
  // that doesn't clear the log must therefore ask for the running total, as in count 2 for the
  // second listen.
  bool waitForLog(const std::string& what, int count = 1) {
    return waitUntil([&] {
      return int(std::count_if(log.begin(), log.end(), [&](const LogEntry& e) { return e.what == what; })) >= count;
    });
  }
  // Synthesis runs off the main thread: waits for the n-th voice play to reach the sink.
  bool waitForPlays(int n) {
    // This count comes from the sink's file, which clearLog leaves alone, so n is the total for
    // the whole test.
    return waitUntil([&] { return sinkEvents().filter(QStringLiteral("voice play")).size() >= n; });
  }
  // Takes an absolute ticker time. With the ticker at 400, stepTo(1790) steps 1390 ms; a time
  // already past gives 0 and not a step backwards.
  void stepTo(qint64 t) { stepTicker(int(std::max<qint64>(0, t - AppTicker::instance().now()))); }
  // nth counts from 1, and it goes down on matching entries alone because the name is compared
  // first. A missing entry gives -1, which is no valid ticker time.
  qint64 timeOf(const std::string& what, int nth = 1) const {
    for (const LogEntry& e : log)
      if (e.what == what && --nth == 0) return e.atMs;
    return -1;
  }
  // Must be set before the tap whose POST it should answer. It serves one request on this
  // attempt's answer path, and the next POST goes to the local server's own rule again unless
  // another fault is set.
  void injectAnswer(const QJsonObject& body, int status = 200) {
    server().fault({{"path", "/exams/" + host->attempt.attemptId + "/answer"},
                    {"kind", "answer"},
                    {"status", status},
                    {"body", body},
                    {"times", 1}});
  }
};

TEST_F(ExamRunnerFlow, SpeakingLookLasts1500MsAfterEachReturnedCall) {
  showRunner(startAttempt(), QSize(1280, 800));
  ASSERT_TRUE(waitForLog("audio.speak.reply")) << "the first prompt is spoken after the first frame";
  settle();
  // The span is measured from the reply, not from the call, so the reply's logged time is the
  // base. The two checks at 1490 and 1510 leave 10 ms on each side of 1500.
  const qint64 returned = timeOf("audio.speak.reply");
  stepTo(returned + 1490);
  EXPECT_TRUE(runner()->speaking());
  stepTo(returned + 1510);
  EXPECT_FALSE(runner()->speaking());
  // A replay while speaking restarts the span from its own return.
  ASSERT_TRUE(waitForPlays(1));
  tap(view()->promptCard()->speaker());
  EXPECT_TRUE(runner()->speaking()) << "speaking from the start of the call";
  ASSERT_TRUE(waitForLog("audio.speak.reply", 2));
  ASSERT_TRUE(waitForPlays(2));
  settle();
  // Puts the next replay 1000 ms into the running span. If the old clear were still pending, it
  // would fire about 500 ms after the third reply, and the check at 1490 ms below would find the
  // look gone.
  stepTicker(1000);
  tap(view()->promptCard()->speaker());
  ASSERT_TRUE(waitForLog("audio.speak.reply", 3));
  ASSERT_TRUE(waitForPlays(3));
  settle();
  const qint64 last = timeOf("audio.speak.reply", 3);
  stepTo(last + 1490);
  EXPECT_TRUE(runner()->speaking()) << "the second replay restarted the clear";
  stepTo(last + 1510);
  EXPECT_FALSE(runner()->speaking());
  // Three plays are expected: the first prompt and two replays. An interrupted prompt still
  // counts, since its play had reached the sink before the next tap.
  const QStringList played = sinkEvents().filter(QStringLiteral("voice play"));
  EXPECT_EQ(played.size(), 3) << sinkEvents().join("\n").toStdString();
}

TEST_F(ExamRunnerFlow, CorrectGoesOnWrongHoldsThenSpeaks) {
  const ExamAttempt a = startAttempt();
  showRunner(a, QSize(1280, 800));
  ASSERT_TRUE(waitForLog("audio.speak"));
  settle();
  AppHaptics::clearRecorded();

  // Correct: answer, cancel, speak; no hold.
  clearLog();
  // The option is worked out from the question now on screen, so this must be read before the
  // answer moves the runner on.
  tapOption(correctIndexOf(current(), a));
  ASSERT_TRUE(waitForLog("audio.speak"));
  EXPECT_EQ(sequence({"answer", "stt.cancel", "audio.speak"}), (std::vector<std::string>{"answer", "stt.cancel", "audio.speak"}));
  // The times can be equal because waitForLog leaves the ticker still. A hold would need ticker
  // frames, so the wait for audio.speak above would also run out if a correct answer were held.
  EXPECT_EQ(timeOf("stt.cancel"), timeOf("answer")) << "no hold after a correct answer";
  EXPECT_EQ(AppHaptics::recorded(), QList<AppHapticKind>{AppHapticKind::selectionClick});
  EXPECT_EQ(host->header->last.mistakeCount, 0);

  // Wrong: held 1200 ms with the chosen option marked and nothing tappable.
  clearLog();
  const qint64 wrong = wrongIndexOf(current(), a);
  // Copied, because current() refers to the runner's own question and would otherwise be compared
  // with itself after the change.
  const QString heldQuestion = current().id;
  tapOption(wrong);
  ASSERT_TRUE(waitForLog("answer"));
  settle();
  EXPECT_TRUE(runner()->busy());
  EXPECT_EQ(runner()->wrongIndex(), wrong);
  EXPECT_EQ(row(wrong)->mark(), ExamOptionMark::wrong);
  for (ExamOptionRow* r : view()->optionsColumn()->rows()) EXPECT_FALSE(r->tappable());
  EXPECT_EQ(host->header->last.mistakeCount, 1) << "the header has the new count during the hold";
  // The list was last cleared before the correct answer, so it still begins with that tap's
  // selectionClick; just the newest entry belongs to this one.
  EXPECT_EQ(AppHaptics::recorded().last(), AppHapticKind::heavyImpact);
  const int posts = answerPosts();
  tapOption(correctIndexOf(current(), a));  // dropped: busy
  // 1190 ms and then 20 more put the end of the 1200 ms hold between the two steps. No stt.cancel
  // in the log at this point shows that the move to the next question has not begun.
  stepTicker(1190);
  EXPECT_EQ(current().id, heldQuestion);
  EXPECT_EQ(sequence({"stt.cancel"}).size(), 0u);
  stepTicker(20);
  settle();
  ASSERT_TRUE(waitForLog("audio.speak"));
  EXPECT_EQ(sequence({"answer", "stt.cancel", "audio.speak"}), (std::vector<std::string>{"answer", "stt.cancel", "audio.speak"}));
  // At least 1200 and not exactly, because the hold ends on a ticker frame and that frame can fall
  // a little after the limit.
  EXPECT_GE(timeOf("stt.cancel") - timeOf("answer"), 1200);
  EXPECT_NE(current().id, heldQuestion);
  EXPECT_FALSE(runner()->busy());
  EXPECT_EQ(runner()->wrongIndex(), -1);
  EXPECT_EQ(answerPosts(), posts) << "the tap during the hold sent nothing";
}

TEST_F(ExamRunnerFlow, InjectedAnswers) {
  const ExamAttempt a = startAttempt();
  showRunner(a, QSize(1280, 800));
  ASSERT_TRUE(waitForLog("audio.speak"));
  settle();
  // A copy, as the injected answers below replace the runner's question. They all send this
  // question back, so its option indexes stay good for the whole test.
  const ExamQuestion q = current();

  // Wrong with chosenIndex -1: nothing is marked, still held 1200 ms.
  injectAnswer({{"recognized", true}, {"isCorrect", false}, {"chosenIndex", -1}, {"mistakeCount", 1},
                {"status", "JARAYONDA"}, {"question", questionJson(q, "  ")}});
  // The log still has the first prompt in it; clearing makes the waits below see entries of this
  // answer alone.
  clearLog();
  tapOption(q.options.first().index);
  ASSERT_TRUE(waitForLog("answer"));
  settle();
  for (ExamOptionRow* r : view()->optionsColumn()->rows()) EXPECT_EQ(r->mark(), ExamOptionMark::plain);
  EXPECT_TRUE(runner()->busy());
  // The hold depends on the answer being wrong, not on a marked option: with chosenIndex -1 no row
  // changes, yet the runner is still busy at 1190 ms and moves on by 1210.
  stepTicker(1190);
  EXPECT_TRUE(runner()->busy());
  stepTicker(20);
  ASSERT_TRUE(waitForLog("stt.cancel.reply"));
  settle();
  // The runner speaks a text of blanks (the audio service then finds nothing to send).
  EXPECT_TRUE(runner()->speaking()) << "a text of blanks is spoken";

  // Unrecognised without a message: the same question and the fixed text.
  injectAnswer({{"recognized", false}});
  tapOption(q.options.first().index);
  // This works because the tap has already made the runner busy when it returns. Were busy set
  // later, the wait would hold at once and the checks would read the old state.
  ASSERT_TRUE(waitUntil([&] { return !runner()->busy(); }));
  EXPECT_EQ(runner()->message().value_or(""), QString::fromUtf8("Tushunmadim — qayta gapiring"));
  EXPECT_EQ(runner()->micState(), ExamMicState::idle);
  EXPECT_EQ(view()->micCard()->message(), QString::fromUtf8("Tushunmadim — qayta gapiring"));

  // An error status with a message: shown, nothing marked, no haptic.
  AppHaptics::clearRecorded();
  injectAnswer({{"message", "Urinish yakunlangan"}}, 409);
  tapOption(q.options.first().index);
  ASSERT_TRUE(waitUntil([&] { return !runner()->busy(); }));
  EXPECT_EQ(runner()->message().value_or(""), "Urinish yakunlangan");
  EXPECT_EQ(runner()->wrongIndex(), -1);
  EXPECT_TRUE(AppHaptics::recorded().isEmpty());
  EXPECT_EQ(host->changes, 1) << "only the recognised answer changed the attempt";

  // Offline (status 0): its message; the question stays and answers again.
  server().fault({{"path", "/exams/" + a.attemptId + "/answer"}, {"kind", "close"}, {"times", 1}});
  tapOption(q.options.first().index);
  ASSERT_TRUE(waitUntil([&] { return !runner()->busy(); }));
  EXPECT_FALSE(runner()->message().value_or("").isEmpty());
  // The connection is closed for one request, so the same question stays up and the next tap can
  // get an answer.
  EXPECT_EQ(current().id, q.id);

  // An empty speakText is not spoken and keeps the idle look.
  injectAnswer({{"recognized", true}, {"isCorrect", true}, {"chosenIndex", 0}, {"status", "JARAYONDA"},
                {"question", questionJson(q, "")}});
  // Runs out the 1500 ms speaking look left by the blank prompt, as the ticker has stood still
  // since then. Without it, speaking() below could be true because of the old prompt.
  stepTicker(1600);
  clearLog();
  tapOption(q.options.first().index);
  ASSERT_TRUE(waitForLog("stt.cancel"));
  settle();
  // Gives the new question a few frames, in case a prompt would start on a frame and not on an
  // event-loop turn.
  stepTicker(50);
  EXPECT_EQ(sequence({"audio.speak"}).size(), 0u);
  EXPECT_FALSE(runner()->speaking());
  tap(view()->promptCard()->speaker());
  EXPECT_EQ(sequence({"audio.speak"}).size(), 0u) << "the speaker does nothing without a text";
}

TEST_F(ExamRunnerFlow, ThreeWrongTapsFailWithAHeavyImpact) {
  const ExamAttempt a = startAttempt();
  showRunner(a, QSize(1280, 800));
  ASSERT_TRUE(waitForLog("audio.speak"));
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    AppHaptics::clearRecorded();
    const int before = answerPosts();
    tapOption(wrongIndexOf(current(), a));
    // The server having logged the POST doesn't mean the reply is back, so this also waits for the
    // host to receive the changed attempt.
    ASSERT_TRUE(waitUntil([&] { return answerPosts() == before + 1 && host->changes == i + 1; }));
    settle();
    // Exactly one haptic for each wrong tap, including the third, so failing the exam adds none of
    // its own.
    EXPECT_EQ(AppHaptics::recorded(), QList<AppHapticKind>{AppHapticKind::heavyImpact});
    // Passes the 1200 ms hold. The third wrong answer is held as well, so the result page is
    // checked after this step and not straight after the reply.
    stepTicker(1210);
    settle();
  }
  ASSERT_EQ(runner()->body(), ExamRunnerBody::result);
  EXPECT_EQ(runner()->result()->status, "YIQILDI");
  EXPECT_FALSE(runner()->resultView()->passed());
  EXPECT_EQ(host->attempt.mistakeCount, 3);
  save("exam_result_fail_1280x800");
  window->resize(480, 800);
  save("exam_result_fail_480x800");
  // Finish: one tap, one POST, then onExit.
  tap(runner()->resultView()->finishButton());
  tap(runner()->resultView()->finishButton());
  ASSERT_TRUE(waitUntil([&] { return host->exits == 1; }));
  // The second tap came while the first finish was running or done, and it must not have sent
  // another POST.
  EXPECT_EQ(finishPosts(), 1);
}

TEST_F(ExamRunnerFlow, FinishFailureStillExits) {
  const ExamAttempt a = startAttempt();
  showRunner(a, QSize(1280, 800));
  ASSERT_TRUE(waitForLog("audio.speak"));
  // A finished status with a result takes the runner to the result page after one tap, whichever
  // option was tapped.
  injectAnswer({{"recognized", true}, {"isCorrect", true}, {"chosenIndex", 0}, {"status", "OTDI"},
                {"result", QJsonObject{{"status", "OTDI"}, {"title", "Tabriklaymiz!"}}}});
  tapOption(current().options.first().index);
  ASSERT_TRUE(waitUntil([&] { return runner()->body() == ExamRunnerBody::result; }));
  server().fault({{"path", "/exams/" + a.attemptId + "/finish"}, {"kind", "answer"}, {"status", 500}, {"times", 1}});
  tap(runner()->resultView()->finishButton());
  EXPECT_TRUE(runner()->resultView()->finishButton()->options().busy) << "busy while finish runs";
  ASSERT_TRUE(waitUntil([&] { return host->exits == 1; }));
  // The 500 reply is neither retried nor allowed to keep the user on the page: one POST went out
  // and the runner still exited.
  EXPECT_EQ(finishPosts(), 1);
}

// Spoken answers: the recording in the listen's slot is fed at the host
// clock's pace, so the result arrives exactly when the test steps the clock.
class ExamRunnerVoice : public ExamRunnerFlow {
 protected:
  // The right option's text spoken into the next listen's slot.
  void speakRightAnswer(int slot) {
    // The slot has to be the one the next listen reads. Recordings are taken in name order, so a
    // test with several spoken answers raises the slot for each listen.
    const ExamQuestion& q = current();
    const qint64 right = correctIndexOf(q, host->attempt);
    for (const ExamOption& o : q.options)
      if (o.index == right) speakInto(slot, o.text);
  }
  // Steps the host until the recogniser has answered (or 8 s of host time).
  void hearIt() {
    // At most 80 steps of 100 ms, 8000 ms of host time. This is longer than a listen's deadline,
    // so a recording that isn't recognised also ends the loop, with the microphone idle.
    for (int t = 0; t < 80 && runner()->micState() == ExamMicState::listening; ++t) stepHost(100);
  }
};

TEST_F(ExamRunnerVoice, ListenCarriesTheCandidatesAndLanguage) {
  const ExamAttempt a = startAttempt();
  showRunner(a, QSize(1280, 800));
  ASSERT_TRUE(waitForLog("audio.speak"));
  settle();
  tapMic();
  ASSERT_TRUE(waitForLog("stt.listen"));
  EXPECT_EQ(runner()->micState(), ExamMicState::listening);
  // These names refer into the calls vector. The next call the application sends can move its
  // storage, so they must not be read after the second tapMic below.
  const auto& [method, args] = appEnd->calls.back();
  EXPECT_EQ(method, "stt.listen");
  const auto* language = args.find("language");
  ASSERT_NE(language, nullptr);
  // Language and candidates are compared with what the program's own helpers give, so the test
  // checks that they reach the host unchanged, not which values the helpers choose. The list
  // comparison also covers the order.
  EXPECT_EQ(QString::fromStdString(*language->getIf<std::string>()), examListenLanguage(current().speakLang));
  const auto* candidates = args.find("candidates");
  ASSERT_NE(candidates, nullptr);
  QStringList sent;
  for (const auto& c : *candidates->getIf<engine::EncodableList>()) sent << QString::fromStdString(*c.getIf<std::string>());
  EXPECT_EQ(sent, examCandidates(current()));
  // A second tap stops listening.
  tapMic();
  ASSERT_TRUE(waitForLog("stt.stop"));
  settle();
  EXPECT_EQ(runner()->micState(), ExamMicState::idle);
}

TEST_F(ExamRunnerVoice, PartlyByVoicePartlyByTapEndsPassed) {
  const ExamAttempt a = startAttempt();
  showRunner(a, QSize(1280, 800));
  ASSERT_TRUE(waitForLog("audio.speak"));
  settle();
  // slot moves on with spoken answers alone, prompts counts the questions shown, and voiced is the
  // number of givenAnswer POSTs expected at the end.
  int slot = 1;
  int prompts = 1;
  int voiced = 0;
  ASSERT_TRUE(waitForPlays(1));
  tap(view()->promptCard()->speaker());  // one replay
  ASSERT_TRUE(waitForPlays(2));
  // Even rounds are spoken and odd ones tapped, beginning with voice. The limit of 12 ends the
  // loop if no result ever comes, and the body check after it then fails.
  for (int n = 0; n < 12 && runner()->body() == ExamRunnerBody::question; ++n) {
    SCOPED_TRACE(current().id.toStdString());
    const int before = answerPosts();
    if (n % 2 == 0) {
      speakRightAnswer(slot++);
      tapMic();
      // hearIt stops as soon as the microphone isn't listening, so without this wait it could
      // return before the listen had begun.
      ASSERT_TRUE(waitUntil([&] { return runner()->micState() == ExamMicState::listening; }));
      hearIt();
      ++voiced;
    } else {
      tapOption(correctIndexOf(current(), a));
    }
    ASSERT_TRUE(waitUntil([&] { return answerPosts() == before + 1 && !runner()->busy(); }));
    settle();
    stepTicker(1210);  // a misheard answer is held like any wrong one
    settle();
    if (runner()->body() == ExamRunnerBody::question) {
      ++prompts;
      // The log isn't cleared in this test, and the replay adds one to each total. After the first
      // answer prompts is 2, so three calls are expected: the first prompt, the replay and the
      // second prompt.
      ASSERT_TRUE(waitForLog("audio.speak", prompts + 1));
      ASSERT_TRUE(waitForPlays(prompts + 1));
    }
  }
  ASSERT_EQ(runner()->body(), ExamRunnerBody::result);
  EXPECT_EQ(runner()->result()->status, "OTDI");
  // Spoken answers went out as givenAnswer, taps as optionIndex.
  int spoken = 0, tapped = 0;
  for (const QJsonValue& e : server().log()) {
    if (!e.toObject().value("path").toString().endsWith("/answer")) continue;
    const QJsonObject body = QJsonDocument::fromJson(e.toObject().value("body").toString().toUtf8()).object();
    EXPECT_TRUE(body.contains("questionId"));
    // The two must differ, so a body with both fields fails as well as a body with neither.
    EXPECT_NE(body.contains("givenAnswer"), body.contains("optionIndex"));
    spoken += body.contains("givenAnswer");
    tapped += body.contains("optionIndex");
  }
  EXPECT_EQ(spoken, voiced) << "every spoken answer was heard and sent";
  EXPECT_GE(voiced, 1);
  EXPECT_GE(tapped, 1);
  save("exam_result_pass_1280x800");
  window->resize(480, 800);
  save("exam_result_pass_480x800");
  tap(runner()->resultView()->finishButton());
  ASSERT_TRUE(waitUntil([&] { return host->exits == 1; }));
  EXPECT_EQ(finishPosts(), 1);
  settle();
  // One voice play per prompt and one for the replay.
  EXPECT_EQ(sinkEvents().filter(QStringLiteral("voice play")).size(), prompts + 1) << sinkEvents().join("\n").toStdString();
}

// A word that is none of the options is dropped by the host: the listen goes
// on, nothing reaches the server, and only the deadline ends it.
TEST_F(ExamRunnerVoice, AnOutsideWordSendsNothingAndTheListenRunsToItsDeadline) {
  showRunner(startAttempt(), QSize(1280, 800));
  ASSERT_TRUE(waitForLog("audio.speak"));
  settle();
  speakInto(1, QStringLiteral("The weather is cold today and the bus is late again"));
  tapMic();
  ASSERT_TRUE(waitUntil([&] { return runner()->micState() == ExamMicState::listening; }));
  // Stepping the host's clock feeds the whole recording while the ticker stands still. At 5000 ms
  // the listen is still open; 2500 more take it to 7500, past its deadline.
  stepHost(5000);
  settle();
  EXPECT_EQ(runner()->micState(), ExamMicState::listening) << runner()->heard().value_or("").toStdString();
  EXPECT_EQ(answerPosts(), 0);
  stepHost(2500);
  settle();
  EXPECT_EQ(runner()->micState(), ExamMicState::idle);
  EXPECT_EQ(runner()->message().value_or(""), QString::fromUtf8("Ovoz eshitilmadi — qayta gapiring yoki variantni bosing"));
  EXPECT_FALSE(runner()->heard().has_value());
  EXPECT_EQ(answerPosts(), 0);
}

TEST_F(ExamRunnerVoice, BlankFinalResultSendsNothing) {
  showRunner(startAttempt(), QSize(1280, 800));
  ASSERT_TRUE(waitForLog("audio.speak"));
  settle();
  // No recording was written for this listen, so the result sent below is the one that ends it.
  tapMic();
  ASSERT_TRUE(waitForLog("stt.listen"));
  hostSends("onResult", hostArgs("text", "   "));
  // The heard text is kept as it came, blanks included; being blank matters just for whether it is
  // sent as an answer.
  EXPECT_EQ(runner()->heard().value_or("<none>"), "   ");
  EXPECT_EQ(runner()->micState(), ExamMicState::idle);
  settle();
  EXPECT_EQ(answerPosts(), 0);
}

TEST_F(ExamRunnerVoice, ErrorThenFalseListenIsUnavailableWithTheMessage) {
  showRunner(startAttempt(), QSize(1280, 800));
  ASSERT_TRUE(waitForLog("audio.speak"));
  settle();
  // An error result while listening: idle with its text; heard kept.
  tapMic();
  ASSERT_TRUE(waitForLog("stt.listen"));
  hostSends("onPartial", hostArgs("text", "app"));
  EXPECT_EQ(runner()->heard().value_or(""), "app");
  EXPECT_EQ(runner()->micState(), ExamMicState::listening) << "a partial result keeps listening";
  hostSends("onError", hostArgs("message", "Ovoz eshitilmadi"));
  EXPECT_EQ(runner()->micState(), ExamMicState::idle);
  EXPECT_EQ(runner()->message().value_or(""), "Ovoz eshitilmadi");
  EXPECT_EQ(runner()->heard().value_or(""), "app");
  // A listen that cannot start (no candidate can be spoken) reports an error and answers false.
  ExamQuestion q = current();
  // Changes the copy, which then comes back as the next question after a correct answer, so the
  // runner really holds options that can't be spoken.
  for (ExamOption& o : q.options) o.text = "!!!";
  injectAnswer({{"recognized", true}, {"isCorrect", true}, {"chosenIndex", 0}, {"status", "JARAYONDA"},
                {"question", questionJson(q, "x")}});
  tapOption(q.options.first().index);
  // The injected question has the same id as the old one, so the change is recognised by its
  // option text.
  ASSERT_TRUE(waitUntil([&] { return !runner()->busy() && current().options.first().text == "!!!"; }));
  settle();
  tapMic();
  ASSERT_TRUE(waitUntil([&] { return runner()->micState() == ExamMicState::unavailable; }));
  EXPECT_FALSE(runner()->message().value_or("").isEmpty()) << "the service's error text stays";
  EXPECT_TRUE(view()->micCard()->unavailableShown());
}

// Late recognitions: after the question changed, after a stop, during the
// hold. Each is dropped whole: no second POST, heard, message, microphone as they were.
TEST_F(ExamRunnerVoice, StaleResultsAreDropped) {
  const ExamAttempt a = startAttempt();
  showRunner(a, QSize(1280, 800));
  ASSERT_TRUE(waitForLog("audio.speak"));
  settle();

  {
    SCOPED_TRACE("during the hold: the recording completes while a wrong tap is held");
    speakRightAnswer(1);
    tapMic();
    ASSERT_TRUE(waitForLog("stt.listen"));
    // Taken after the listen has begun and before the tap, so the one extra POST allowed below is
    // the tap's own.
    const int before = answerPosts();
    tapOption(wrongIndexOf(current(), a));
    ASSERT_TRUE(waitUntil([&] { return answerPosts() == before + 1 && host->changes == 1; }));
    settle();
    ASSERT_TRUE(runner()->busy());
    const auto heard = runner()->heard();
    // Moves the host's clock alone. The hold runs on the ticker, so the whole recognition falls
    // inside it however long the recording is.
    stepHost(5000);  // the host hears the whole recording and answers
    settle();
    EXPECT_EQ(runner()->heard(), heard);
    EXPECT_EQ(runner()->micState(), ExamMicState::listening) << "the microphone stays as it was";
    EXPECT_EQ(answerPosts(), before + 1);
    // When the hold ends the runner leaves the old question and cancels the listen, which brings
    // the microphone back to idle.
    stepTicker(1210);
    settle();
    EXPECT_EQ(runner()->micState(), ExamMicState::idle);
    ASSERT_TRUE(waitForLog("stt.cancel"));
  }
  {
    SCOPED_TRACE("after a stop: the result comes before the stop's reply");
    tapMic();
    // The log has not been cleared, so the first block's listen counts too. No recording exists
    // for this listen or the next, and their results come from hostSends.
    ASSERT_TRUE(waitForLog("stt.listen", 2));
    settle();
    const int before = answerPosts();
    tapMic();  // stop is on its way
    // The text is a real option of the question on screen, so if the late result were accepted it
    // would be sent as an answer and the POST count would show it.
    hostSends("onResult", hostArgs("text", current().options.first().text));
    settle();
    EXPECT_FALSE(runner()->heard().has_value());
    EXPECT_EQ(runner()->micState(), ExamMicState::idle);
    EXPECT_EQ(answerPosts(), before);
  }
  {
    SCOPED_TRACE("after the question changed");
    tapMic();
    ASSERT_TRUE(waitForLog("stt.listen", 3));
    settle();
    // Text and id are copied while the old question is up; the late result must carry the old
    // question's words after the new one has come.
    const QString old = current().options.first().text;
    const QString oldId = current().id;
    const int before = answerPosts();
    tapOption(correctIndexOf(current(), a));
    ASSERT_TRUE(waitUntil([&] { return current().id != oldId; }));
    hostSends("onResult", hostArgs("text", old));
    settle();
    EXPECT_FALSE(runner()->heard().has_value());
    EXPECT_EQ(runner()->micState(), ExamMicState::idle);
    // The one POST is the correct tap; the late text added none.
    EXPECT_EQ(answerPosts(), before + 1);
  }
}

// The page closes in the middle of each wait: cancel and stop are sent,
// nothing changes later, the host hears nothing more.
TEST_F(ExamRunnerVoice, ClosedMidWait) {
  struct Row {
    const char* name;
    std::function<void()> reach;
  };
  // Each reach brings the runner into one wait and returns while it is pending. An ASSERT inside a
  // lambda leaves just that lambda, so a failed row still goes on to the close below, with its
  // failure recorded.
  const std::vector<Row> rows{
      {"during isSupported", [this] { tapMic(); }},
      {"while listening",
       [this] {
         speakRightAnswer(1);
         tapMic();
         ASSERT_TRUE(waitForLog("stt.listen"));
         stepHost(300);
       }},
      {"waiting for the answer",
       [this] {
         // The 300 ms delay is shorter than the 450 ms real-time wait after the close, so the
         // reply arrives while the test is still watching for changes.
         server().fault({{"path", "/exams/" + host->attempt.attemptId + "/answer"}, {"kind", "delay"}, {"delayMs", 300}, {"times", 1}});
         tapOption(current().options.first().index);
       }},
      {"during the hold",
       [this] {
         tapOption(wrongIndexOf(current(), host->attempt));
         ASSERT_TRUE(waitUntil([&] { return host->changes == 1; }));
         // Stops 300 ms into the hold, leaving 900 ms that must not act on the closed page.
         stepTicker(300);
       }},
      {"while speaking", [this] { tap(view()->promptCard()->speaker()); }},
      {"while finishing",
       [this] {
         injectAnswer({{"recognized", true}, {"isCorrect", true}, {"chosenIndex", 0}, {"status", "OTDI"},
                         {"result", QJsonObject{{"status", "OTDI"}}}});
         tapOption(current().options.first().index);
         ASSERT_TRUE(waitUntil([&] { return runner()->body() == ExamRunnerBody::result; }));
         server().fault({{"path", "/exams/" + host->attempt.attemptId + "/finish"}, {"kind", "delay"}, {"delayMs", 300}, {"times", 1}});
         tap(runner()->resultView()->finishButton());
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The rows share one fixture, and the row before may have left its attempt in the middle of a
    // wait, so each begins with the server reset, a new sign-in and a new attempt.
    server().reset();
    signIn(*api, {"+998900000006", "station123"});
    showRunner(startAttempt(), QSize(1280, 800));
    ASSERT_TRUE(waitForLog("audio.speak"));
    settle();
    r.reach();
    // Taken after reach, because some rows have already changed the attempt by then, such as the
    // hold and the finishing row.
    const int changes = host->changes;
    clearLog();
    host->closeRunner();
    settle();
    // The log was cleared just before the close, so these are the calls made by closing: exactly
    // one of each, whichever wait was running.
    EXPECT_EQ(sequence({"stt.cancel"}).size(), 1u);
    EXPECT_EQ(sequence({"audio.stop"}).size(), 1u);
    // Let every pending reply, hold and recording run ou
    QTest::qWait(450);
    // 1600 ms is more than the 1200 ms hold and the 1500 ms speaking look, so both would have run
    // out by now.
    stepTicker(1600);
    stepHost(3000);
    settle();
    EXPECT_EQ(host->changes, changes);
    // Holds for the finishing row too, where the finish reply comes back after the close and must
    // not call onExit.
    EXPECT_EQ(host->exits, 0);
    EXPECT_EQ(sequence({"stt.listen", "audio.speak"}).size(), 0u) << "nothing starts after the close";
    clearLog();
    AppTicker::instance().advance(16);
  }
}

TEST_F(ExamRunnerVoice, Screenshots) {
  const ExamAttempt a = startAttempt();
  showRunner(a, QSize(1280, 800));
  ASSERT_TRUE(waitForLog("audio.speak.reply"));
  tapMic();
  ASSERT_TRUE(waitForLog("stt.listen.reply"));
  // A partial result puts text on the microphone card while it keeps listening, so the picture
  // shows both.
  hostSends("onPartial", hostArgs("text", current().options.first().text));
  save("exam_question_night_fitted_1280x800");
  window->resize(480, 800);
  save("exam_question_night_fitted_480x800");
  // A wrong answer held, on the practice page's light palette, split.
  host->closeRunner();
  TestHost::Setup light;
  light.palette = ExamPalette::light();
  light.fitted = false;
  light.allowSplit = true;
  light.retry = true;
  showRunner(a, QSize(1280, 800), light);
  tapOption(wrongIndexOf(current(), a));
  // The ticker isn't stepped from here on, so the hold can't end and both pictures show the marked
  // wrong option.
  ASSERT_TRUE(waitUntil([&] { return host->changes == 1; }));
  save("exam_question_light_split_1280x800");
  EXPECT_TRUE(view()->layoutRule().wide);
  // Narrowing the same window makes the view choose its layout again: at 480 wide it gives up the
  // split even though allowSplit is still set.
  window->resize(480, 800);
  save("exam_question_light_split_480x800");
  EXPECT_FALSE(view()->layoutRule().wide);
  EXPECT_FALSE(view()->layoutRule().micBeside);
}
