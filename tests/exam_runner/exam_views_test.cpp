// The exam views and the runner's pure rules: layout by window class and
// size, option marking and reporting by the options' own index fields, the
// progress clamp, the result buttons, the listen language, the candidates
// and what the runner's body shows. Views run in a real QApplication on the
// offscreen platform and are driven with QTest events.
#include <QtCore/QJsonDocument>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include "screens/exam/exam_question_parts.h"
#include "screens/exam/exam_question_view.h"
#include "screens/exam/exam_result_view.h"
#include "screens/exam/exam_runner.h"
#include "theme/app_context.h"
#include "theme/app_motion.h"
#include "widgets/app_button.h"

namespace {

// Advances the shared ticker by exactly ms, in slices of at most 10, so step(75) makes seven
// slices of 10 and one of 5. Events run once at the end, not after each slice, so queued work sees
// only the final time.
void step(int ms) {
  for (int t = 0; t < ms; t += 10) AppTicker::instance().advance(std::min(10, ms - t));
  QApplication::processEvents();
}

// Only the options and the progress vary between tests. The section is chuqur and the spoken
// language uz-UZ, which CounterRowPill starts from before it switches the section.
ExamQuestion question(QList<ExamOption> options, qint64 progress = 50) {
  ExamQuestion q;
  q.id = QStringLiteral("q-1");
  q.counterLabel = QStringLiteral("SAVOL 3 / 6");
  q.progressPercent = progress;
  q.section = ExamSection::chuqur;
  q.sectionLabel = QStringLiteral("Chuqur");
  q.prompt = QStringLiteral("\"olma\" so'zini inglizchaga tarjima qiling");
  q.speakText = QStringLiteral("olma");
  q.speakLang = QStringLiteral("uz-UZ");
  q.options = std::move(options);
  return q;
}

// Each index field equals its position in this list, so a test built on abc() can't tell the two
// apart. The test of index fields builds its own list for that reason.
QList<ExamOption> abc() {
  return {{0, "A", "apple"}, {1, "B", "pear"}, {2, "C", "cherry"}, {3, "D", "plum"}};
}

// Counts what the view reports back. The options vector keeps the reported indexes in order, so a
// test sees a wrong index, a doubled report and a missing one alike.
struct Probe {
  int speak = 0, mic = 0;
  std::vector<qint64> options;
};

// The callbacks hold the probe by reference, so the Probe must outlive the view. Tests declare it
// before the unique_ptr that takes the returned, parentless view, and so the view is destroyed
// first.
ExamQuestionView* makeView(Probe& probe) {
  ExamQuestionView::Callbacks cb;
  cb.onSpeak = [&probe] { ++probe.speak; };
  cb.onMic = [&probe] { ++probe.mic; };
  cb.onOption = [&probe](qint64 i) { probe.options.push_back(i); };
  return new ExamQuestionView(std::move(cb));
}

// Clicks the centre of the widget's own rectangle, so the widget needs its final size beforehand:
// show the view and run the events first. The events run again afterwards so that queued effects
// are in place before the caller checks.
void click(QWidget* w) {
  QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
  QApplication::processEvents();
}

}  // namespace

TEST(ExamRules, QuestionLayout) {
  // Window and view are separate sizes because the page's bar takes height from the view. One row
  // sets them apart, 840 x 900 against 840 x 788, to show that the shape of the window decides the
  // split and not that of the view.
  struct Row {
    const char* name;
    QSizeF window;
    QSizeF view;
    bool fitted, allowSplit;
    bool wantFitted, wantWide, wantBeside;
    double wantMicWidth;
    bool wantCompactPrompt;
    double wantMax;
  };
  // The rows sit on both sides of each border. A fitted layout compares its inner width with 680:
  // 724 - 2 * 22 = 680 halves the row, while 723 leaves 679 and gives the microphone its fixed
  // 168. A responsive layout compares the full width instead, so there 680 is already enough. The
  // wide form needs a width above the height as well as 840: 840 x 839 has it, 840 x 840 does not.
  const std::vector<Row> rows{
      {"fitted in a compact window falls back to the responsive layout", {599, 800}, {599, 800}, true, true, false, false, false, 0, false, 760},
      {"fitted from 600 wide", {600, 800}, {600, 800}, true, false, true, false, true, 168, true, 760},
      {"fitted: inner width below 680 gives the microphone 168", {723, 800}, {723, 800}, true, false, true, false, true, 168, true, 760},
      {"fitted: inner width 680 halves the row", {724, 800}, {724, 800}, true, false, true, false, true, 0, false, 760},
      {"fitted wide landscape", {1280, 800}, {1280, 800}, true, false, true, true, false, 0, false, 1180},
      {"fitted 840 square is not wide", {840, 840}, {840, 840}, true, false, true, false, true, 0, false, 760},
      {"responsive 679: microphone above the options", {679, 800}, {679, 800}, false, false, false, false, false, 0, false, 760},
      {"responsive 680: microphone beside the options", {680, 800}, {680, 800}, false, false, false, false, true, 0, false, 760},
      {"840 x 839 splits", {840, 839}, {840, 839}, false, true, false, true, false, 0, false, 1180},
      {"840 x 840 does not split", {840, 840}, {840, 840}, false, true, false, false, true, 0, false, 760},
      {"a window taller than wide does not split, though the view below the page's bar is landscape", {840, 900},
       {840, 788}, false, true, false, false, true, 0, false, 760},
      {"no split without allowSplit", {1280, 800}, {1280, 800}, false, false, false, false, true, 0, false, 760},
      {"narrow phone: small margins, compact prompt", {360, 740}, {360, 740}, false, true, false, false, false, 0, true, 760},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const ExamQuestionLayout l = examQuestionLayout(r.window, r.view, r.fitted, r.allowSplit);
    EXPECT_EQ(l.fitted, r.wantFitted);
    EXPECT_EQ(l.wide, r.wantWide);
    EXPECT_EQ(l.micBeside, r.wantBeside);
    EXPECT_EQ(l.micWidth, r.wantMicWidth);
    EXPECT_EQ(l.compactPrompt, r.wantCompactPrompt);
    EXPECT_EQ(l.maxWidth, r.wantMax);
    // Only the 360 wide row gets the margin of 14. The others get 22 on each side, which is the 44
    // taken off in the fitted rows about the inner width.
    EXPECT_EQ(l.side, r.window.width() < 380 ? 14 : 22);
  }
}

TEST(ExamRules, ListenLanguageAndCandidates) {
  struct Row {
    const char* name;
    QJsonObject question;
    QString language;
  };
  // The one tag that leads to en-US is exactly "uz-UZ". Everything else, a different letter case
  // included, falls through to uz-UZ.
  const std::vector<Row> rows{
      {"Uzbek prompt is answered in English", {{"speakLang", "uz-UZ"}}, "en-US"},
      {"English prompt is answered in Uzbek", {{"speakLang", "en-US"}}, "uz-UZ"},
      {"absent reads as en-US", {}, "uz-UZ"},
      {"any other tag", {{"speakLang", "xx"}}, "uz-UZ"},
      {"only the exact tag counts", {{"speakLang", "uz-uz"}}, "uz-UZ"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The question goes through fromJson rather than being filled by hand, so the row without
    // speakLang also covers what parsing puts in its place.
    EXPECT_EQ(examListenLanguage(ExamQuestion::fromJson(r.question).speakLang), r.language);
  }
  // The index fields run 2, 0, 1 against the list order. Sorting by index would give "", " apple
  // tree ", "pear", so the expected list can only come from the list order.
  const ExamQuestion q = question({{2, "A", "pear"}, {0, "B", ""}, {1, "C", " apple tree "}});
  EXPECT_EQ(examCandidates(q), (QStringList{"pear", "", " apple tree "})) << "list order, empty and untrimmed texts kept";
  EXPECT_TRUE(examCandidates(question({})).isEmpty());
}

TEST(ExamRules, WhatTheBodyShows) {
  auto result = [](const char* status) {
    ExamResult r;
    r.status = QString::fromUtf8(status);
    return std::optional<ExamResult>(r);
  };
  const std::optional<ExamQuestion> q = question(abc());
  struct Row {
    const char* name;
    std::optional<ExamQuestion> question;
    std::optional<ExamResult> result;
    ExamRunnerBody body;
  };
  // The order of precedence is a final result, then a question, then loading. JARAYONDA is the one
  // status here that is not final; an empty one still counts as final, so the test for "in
  // progress" has to look for that status and not for a known final one.
  const std::vector<Row> rows{
      {"passed", q, result("OTDI"), ExamRunnerBody::result},
      {"failed", std::nullopt, result("YIQILDI"), ExamRunnerBody::result},
      {"an empty status counts as final", std::nullopt, result(""), ExamRunnerBody::result},
      {"in progress beside a question keeps the question", q, result("JARAYONDA"), ExamRunnerBody::question},
      {"in progress without a question", std::nullopt, result("JARAYONDA"), ExamRunnerBody::loading},
      {"a question alone", q, std::nullopt, ExamRunnerBody::question},
      {"neither", std::nullopt, std::nullopt, ExamRunnerBody::loading},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(examRunnerBody(r.question, r.result), r.body);
  }
}

// Folding keeps what identifies the attempt and takes the mistake counts, the question and the
// result from the answer. A field lost in the copy shows here, because each one is set to a value
// other than its likely default.
TEST(ExamRules, AnswerFoldsIntoTheAttempt) {
  ExamAttempt a;
  a.attemptId = "att-7";
  a.studentId = "s-1";
  a.fullName = "Ali Valiyev";
  a.initials = "AV";
  a.checkpoint = 30;
  a.headerTitle = "30-qadam imtihoni";
  a.attemptNo = 2;
  a.isMock = true;
  a.question = question(abc());
  ExamAnswerResult r;
  r.mistakeCount = 2;
  r.maxMistakes = 4;
  // A default result is enough, since only its presence is checked. The answer's question stays
  // unset, so the old question must disappear instead of being kept as a fallback.
  r.result = ExamResult{};
  const ExamAttempt n = examApplyAnswer(a, r);
  EXPECT_EQ(n.attemptId, "att-7");
  EXPECT_EQ(n.studentId, "s-1");
  EXPECT_EQ(n.fullName, "Ali Valiyev");
  EXPECT_EQ(n.initials, "AV");
  EXPECT_EQ(n.checkpoint, 30);
  EXPECT_EQ(n.headerTitle, "30-qadam imtihoni");
  EXPECT_EQ(n.attemptNo, 2);
  EXPECT_TRUE(n.isMock);
  EXPECT_EQ(n.mistakeCount, 2);
  EXPECT_EQ(n.maxMistakes, 4);
  EXPECT_FALSE(n.question.has_value()) << "the answer's question (none) replaces the old one";
  EXPECT_TRUE(n.result.has_value());
}

TEST(ExamViews, OptionsAreMarkedAndReportedByTheirIndexField) {
  Probe probe;
  std::unique_ptr<ExamQuestionView> view(makeView(probe));
  view->resize(1280, 800);
  ExamQuestionView::Props p;
  // Indexes 1 and 2 happen to sit at positions 1 and 2, so the first row, which carries index 3 at
  // position 0, is the one that separates index from position.
  p.question = question({{3, "A", "apple"}, {1, "B", "pear"}, {2, "C", "cherry"}});
  p.wrongIndex = 1;
  p.correctIndex = 2;
  view->setProps(p);
  view->show();
  QApplication::processEvents();
  const auto rows = view->optionsColumn()->rows();
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[0]->mark(), ExamOptionMark::plain);
  EXPECT_EQ(rows[1]->mark(), ExamOptionMark::wrong);
  EXPECT_EQ(rows[2]->mark(), ExamOptionMark::correct);
  EXPECT_EQ(rows[0]->accessibleName(), "A. apple");
  // The first click must report 3 and not 0. The second lands on the row marked correct and must
  // still report, so a mark alone does not block a tap.
  click(rows[0]);
  click(rows[2]);
  EXPECT_EQ(probe.options, (std::vector<qint64>{3, 2})) << "the index fields, not the positions";

  struct Row {
    const char* name;
    qint64 wrong, correct;
    std::vector<ExamOptionMark> marks;
  };
  // Index 3 has to mark position 0. In the last row 0 is a valid position but no option carries it
  // as an index, so marking by position would wrongly colour the first option.
  const std::vector<Row> marks{
      {"-1 marks nothing", -1, -1, {ExamOptionMark::plain, ExamOptionMark::plain, ExamOptionMark::plain}},
      {"wrong wins over correct on the same option", 3, 3, {ExamOptionMark::wrong, ExamOptionMark::plain, ExamOptionMark::plain}},
      {"an index no option carries marks nothing", 0, 9, {ExamOptionMark::plain, ExamOptionMark::plain, ExamOptionMark::plain}},
  };
  for (const Row& r : marks) {
    SCOPED_TRACE(r.name);
    p.wrongIndex = r.wrong;
    p.correctIndex = r.correct;
    view->setProps(p);
    for (size_t i = 0; i < r.marks.size(); ++i) EXPECT_EQ(view->optionsColumn()->rows()[int(i)]->mark(), r.marks[i]) << i;
  }
}

TEST(ExamViews, MarkingColoursBlendOver150Ms) {
  Probe probe;
  std::unique_ptr<ExamQuestionView> view(makeView(probe));
  view->resize(1280, 800);
  ExamQuestionView::Props p;
  p.question = question(abc());
  view->setProps(p);
  view->show();
  QApplication::processEvents();
  // This pointer is kept across several setProps calls, so the test relies on setProps updating
  // the row in place and not replacing it.
  ExamOptionRow* row = view->optionsColumn()->rows()[1];
  EXPECT_EQ(row->borderColor(), ExamPalette::night().border);
  p.wrongIndex = 1;
  view->setProps(p);
  // The blend lasts 150 ms: after 70 it must not have arrived, and after 70 + 90 = 160 it must be
  // exactly on the target colour.
  step(70);
  EXPECT_NE(row->borderColor(), QColor::fromRgba(0xFFE5484D)) << "still on its way";
  step(90);
  EXPECT_EQ(row->borderColor(), QColor::fromRgba(0xFFE5484D));
  EXPECT_EQ(row->fillColor(), ExamPalette::night().wrongFill);
  // Correct on night sits on surfaceAlt, on light on the success tint.
  p.wrongIndex = -1;
  p.correctIndex = 1;
  view->setProps(p);
  step(200);
  EXPECT_EQ(row->fillColor(), ExamPalette::night().surfaceAlt);
  EXPECT_EQ(row->borderColor(), ExamPalette::night().success);
  // Only the palette changes here, the mark stays on the same option. The fill must therefore be
  // worked out again from the palette even when no mark has moved.
  p.palette = ExamPalette::light();
  view->setProps(p);
  step(200);
  EXPECT_EQ(row->fillColor(), QColor::fromRgba(0xFFE9F7F1));
}

TEST(ExamViews, BusyBlocksOptionsAndMicrophoneNotTheSpeaker) {
  Probe probe;
  std::unique_ptr<ExamQuestionView> view(makeView(probe));
  view->resize(1280, 800);
  ExamQuestionView::Props p;
  p.question = question(abc());
  p.busy = true;
  view->setProps(p);
  view->show();
  QApplication::processEvents();
  for (ExamOptionRow* row : view->optionsColumn()->rows()) {
    EXPECT_FALSE(row->tappable());
    // The click is sent although tappable() is already false, so the block is proven by the empty
    // probe below and not just by the flag.
    click(row);
  }
  click(view->promptCard()->speaker());
  EXPECT_TRUE(probe.options.empty());
  EXPECT_EQ(probe.speak, 1) << "the speaker works while busy";
  // Keyboard: Space on the focused speaker speaks once; repeats do nothing.
  view->promptCard()->speaker()->setFocus(Qt::TabFocusReason);
  // The second event carries the auto-repeat flag as a held key would. sendEvent delivers at once,
  // so the counter can be read right away: 1 from the click, 2 after the first press, and still 2
  // after the repeat.
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
  QKeyEvent again(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QString(), true);
  QApplication::sendEvent(view->promptCard()->speaker(), &down);
  QApplication::sendEvent(view->promptCard()->speaker(), &again);
  EXPECT_EQ(probe.speak, 2);
  p.busy = false;
  view->setProps(p);
  // The list holds only this click, so the four made while busy were dropped and not saved up for
  // later.
  click(view->optionsColumn()->rows()[3]);
  EXPECT_EQ(probe.options, (std::vector<qint64>{3}));
}

TEST(ExamViews, SpeakerAndMicrophoneStates) {
  Probe probe;
  std::unique_ptr<ExamQuestionView> view(makeView(probe));
  view->resize(800, 800);
  ExamQuestionView::Props p;
  p.question = question(abc());
  view->setProps(p);
  view->show();
  QApplication::processEvents();
  EXPECT_EQ(view->promptCard()->caption(), "BOSIB ESHITING");
  EXPECT_EQ(view->promptCard()->speaker()->fillColor(), QColor::fromRgba(0xFF6D1FE0));
  // No ticker step comes between setProps and the checks, so the caption and the speaker's colour
  // have to switch at once, unlike the option colours.
  p.speaking = true;
  view->setProps(p);
  EXPECT_EQ(view->promptCard()->caption(), "OVOZ IJRO ETILMOQDA...");
  EXPECT_EQ(view->promptCard()->speaker()->fillColor(), QColor::fromRgba(0xFFF28118));
  EXPECT_EQ(view->promptCard()->speaker()->accessibleName(), "Savolni ovozda eshitish");

  struct Row {
    const char* name;
    ExamMicState state;
    std::optional<QString> message;
    bool unavailable;
    QString hint;
  };
  // The rows run on one view in this order. The third goes back to idle after unavailable, so it
  // also checks that the unavailable form is undone.
  const std::vector<Row> rows{
      {"idle", ExamMicState::idle, std::nullopt, false, "Gapirib javob bering"},
      {"unavailable", ExamMicState::unavailable, std::nullopt, true, "Variantni bosing"},
      {"a message under the microphone", ExamMicState::idle, QString("Serverga ulanib bo'lmadi"), false, "Gapirib javob bering"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    p.micState = r.state;
    p.message = r.message;
    view->setProps(p);
    EXPECT_EQ(view->micCard()->unavailableShown(), r.unavailable);
    EXPECT_EQ(view->micCard()->hint(), r.hint);
    // A missing message must read back as an empty string, which also means that nothing from an
    // earlier row may remain.
    EXPECT_EQ(view->micCard()->message(), r.message.value_or(QString()));
  }
}

TEST(ExamViews, ProgressIsClampedAndMoves) {
  Probe probe;
  std::unique_ptr<ExamQuestionView> view(makeView(probe));
  view->resize(800, 800);
  ExamQuestionView::Props p;
  p.question = question(abc(), 0);
  view->setProps(p);
  view->show();
  struct Row {
    const char* name;
    qint64 percent;
    double fraction;
  };
  const std::vector<Row> rows{{"below 0 is empty", -5, 0}, {"half", 50, 0.5}, {"above 100 is full", 150, 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    p.question.progressPercent = r.percent;
    view->setProps(p);
    // The target takes the clamped value as soon as the props arrive, so -5 gives 0 and 150 gives
    // 1, while fraction() is the drawn value that follows over 450 ms.
    EXPECT_DOUBLE_EQ(view->progressBar()->targetFraction(), r.fraction);
    step(460);
    EXPECT_DOUBLE_EQ(view->progressBar()->fraction(), r.fraction) << "settled after 450 ms";
  }
  // The last row left the bar full, so it now runs from 1 to 0. After 200 ms something must
  // remain, and after 200 + 300 = 500 ms it must be empty.
  p.question.progressPercent = 0;
  view->setProps(p);
  step(200);
  EXPECT_GT(view->progressBar()->fraction(), 0.0) << "moving, not jumping";
  step(300);
  EXPECT_DOUBLE_EQ(view->progressBar()->fraction(), 0.0);
}

TEST(ExamViews, CounterRowPill) {
  Probe probe;
  std::unique_ptr<ExamQuestionView> view(makeView(probe));
  ExamQuestionView::Props p;
  p.question = question(abc());
  p.checkpoint = 30;
  view->setProps(p);
  // With checkpoint 30 the sections share out the steps 1 to 30: the deep one shows 21–30 and the
  // repetition 1–20. The view is never shown, so the text has to be ready after setProps alone.
  EXPECT_EQ(view->counterRow()->rangeText(), QString::fromUtf8("Chuqur · 21–30 qadamlar"));
  EXPECT_TRUE(view->counterRow()->deep());
  p.question.section = ExamSection::takror;
  p.question.sectionLabel = "Takror";
  view->setProps(p);
  EXPECT_EQ(view->counterRow()->rangeText(), QString::fromUtf8("Takror · 1–20 qadamlar"));
  EXPECT_FALSE(view->counterRow()->deep());
}

TEST(ExamViews, ResultButtonsByPassAndRetry) {
  struct Row {
    const char* name;
    const char* status;
    bool retry;
    // In each entry the flag says whether it is the retry button. Finish comes last in every row,
    // which lets the test read its kind from buttons.back() below.
    std::vector<ExamResultButton> buttons;
  };
  const std::vector<Row> rows{
      {"passed, no retry: finish is primary", "OTDI", false, {{false, AppButtonKind::primary}}},
      {"passed with retry: retry primary, finish ghost", "OTDI", true, {{true, AppButtonKind::primary}, {false, AppButtonKind::ghost}}},
      {"failed, no retry: finish is ghost", "YIQILDI", false, {{false, AppButtonKind::ghost}}},
      {"failed with retry", "YIQILDI", true, {{true, AppButtonKind::primary}, {false, AppButtonKind::ghost}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(examResultButtons(QString(r.status) == "OTDI", r.retry), r.buttons);
    ExamResult result;
    result.status = r.status;
    result.buttonLabel = "Tugatish";
    int finished = 0, retried = 0;
    // An empty retry function is what tells the view to leave out the retry button; no separate
    // flag is passed.
    ExamResultView view(result, ExamPalette::night(), [&] { ++finished; },
                        r.retry ? std::function<void()>([&] { ++retried; }) : std::function<void()>());
    view.resize(1280, 800);
    view.show();
    QApplication::processEvents();
    EXPECT_EQ(view.finishButton()->options().label, "Tugatish");
    EXPECT_EQ(view.finishButton()->options().kind, r.buttons.back().kind);
    EXPECT_EQ(view.retryButton() != nullptr, r.retry);
    // Finish is clicked first and the retry button after it, so the first click must leave the
    // view usable, and each button must reach its own callback exactly once.
    click(view.finishButton());
    if (view.retryButton()) click(view.retryButton());
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(retried, r.retry ? 1 : 0);
    EXPECT_EQ(view.tiles() != nullptr, result.isPassed()) << "tiles only when passed";
    EXPECT_EQ(view.note(), nullptr) << "no note box without a note";
    EXPECT_FALSE(view.buttonsStacked());
  }
  ExamResult failed;
  failed.status = "YIQILDI";
  failed.note = "MOCK natija hisobga olinmaydi";
  failed.buttonLabel = "";
  // Both callbacks are given so that there are two buttons to stack at a width of 480. At 1280, in
  // the loop above, they stay side by side.
  ExamResultView narrow(failed, ExamPalette::light(), [] {}, [] {});
  narrow.resize(480, 800);
  narrow.show();
  QApplication::processEvents();
  EXPECT_TRUE(narrow.buttonsStacked());
  EXPECT_TRUE(narrow.finishButton()->options().expand);
  EXPECT_EQ(narrow.finishButton()->options().label, "Yakunlash") << "an empty label reads as Yakunlash";
  EXPECT_NE(narrow.note(), nullptr);
}

TEST(ExamViews, FinishButtonBusyWhileFinishing) {
  ExamResult r;
  r.status = "OTDI";
  int finished = 0;
  ExamResultView view(r, ExamPalette::night(), [&] { ++finished; });
  view.resize(800, 600);
  view.show();
  // No events run between this call and the click, so the button has to refuse input as soon as
  // setFinishing returns. This keeps a second tap from finishing the exam twice.
  view.setFinishing(true);
  click(view.finishButton());
  EXPECT_EQ(finished, 0);
  EXPECT_TRUE(view.finishButton()->isDisabled());
}
