// The super admin's content list and question bank end to end: the real
// program in-process (ZarvekApp in a provider scope, the real ApiClient aimed
// at the local zarvek-server), signed in as the demo super admin and driven
// through the desk; the server's request log is the truth of what was sent.
#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollBar>

#include <gtest/gtest.h>

#include "await_task.h"
#include "program_harness.h"
#include "content_program.h"
#include "core/admin_providers.h"
#include "core/admin_repository.h"
#include "core/offline_service.h"
#include "local_server.h"
#include "server_suite.h"
#include "screens/super_admin/admin_shared.h"
#include "screens/super_admin/content_section.h"
#include "screens/super_admin/questions_section.h"
#include "screens/super_admin/super_admin_screen.h"
#include "theme/app_motion.h"
#include "widgets/app_button.h"
#include "widgets/app_text.h"
#include "widgets/data_table.h"
#include "widgets/desk_shell.h"
#include "widgets/form_fields.h"
#include "widgets/lazy_list.h"
#include "widgets/motion.h"
#include "widgets/nav_chrome.h"
#include "widgets/page_states.h"
#include "widgets/panels.h"
#include "widgets/refreshable.h"

namespace {

// A failed ASSERT in a helper leaves only the helper, so the calling test runs on and reports its
// own failures too. An index past the last segment throws from at().
void tapSegment(SegmentedTabs* tabs, int i) {
  ASSERT_NE(tabs, nullptr);
  click(tabs->segmentWidgets().at(size_t(i)));
}

void tapPagerNext(Pager* pager) {
  ASSERT_NE(pager, nullptr);
  // Checked first because a click on a disabled arrow sends nothing and would surface only as a
  // timeout in the caller.
  ASSERT_TRUE(pager->nextEnabled());
  // The arrow's first child widget takes the click, not the arrow itself.
  click(pager->next()->findChildren<QWidget*>().value(0));
}

// The query of the latest steps request in the server's log, so it tells what went over the wire
// and not what the screen believes.
QJsonObject lastStepsQuery() { return gServer->lastQuery("GET", kSteps); }

// Every test starts from a server that was just reset, before its Program is made. The counts and
// the demo data depend on it: one test adds 99 questions and others publish a step or delete
// questions.
class ContentE2E : public ServerSuite {
 protected:
  void SetUp() override {
    // The free helpers reach the server through this global, so it has to be set before a test
    // body runs.
    gServer = &server();
    gServer->reset();
  }
};

}  // namespace

TEST_F(ContentE2E, FiltersGoOutAsTheyAreTapped) {
  Program p(QSize(1280, 860));
  ContentSection* s = p.content();
  ASSERT_NE(s, nullptr);
  // Both first answers have to be in before anything is counted, or a late first request would
  // pass for the effect of a tap.
  ASSERT_TRUE(waitUntil([&] { return p.loaded(stepPageProvider) && p.loaded(contentSummaryProvider); }));

  // A phase card: phase=A1 and page 1.
  int before = count("GET", kSteps);
  QWidget* a1 = findInList<QWidget>(s->list(), s, QStringLiteral("phase:A1"));
  ASSERT_NE(a1, nullptr);
  click(a1);
  // The provider is still loaded with the old answer right after the tap, so the wait also needs a
  // request beyond the count taken before it.
  ASSERT_TRUE(waitUntil([&] { return count("GET", kSteps) > before && p.loaded(stepPageProvider); }));
  EXPECT_EQ(lastStepsQuery().value("phase").toString(), QStringLiteral("A1"));
  EXPECT_EQ(lastStepsQuery().value("page").toString(), QStringLiteral("1"));

  // "Kiritilmagan" within A1, then the pager keeps both.
  tapSegment(s->stateTabs(), 3);
  ASSERT_TRUE(waitUntil([&] { return lastStepsQuery().value("state").toString() == QStringLiteral("KIRITILMAGAN") &&
                                     p.loaded(stepPageProvider); }));
  // The count is taken anew just before each tap, since the earlier steps have already added
  // requests of their own.
  before = count("GET", kSteps);
  tapPagerNext(findInList<Pager>(s->list(), s, {}, true));
  ASSERT_TRUE(waitUntil([&] { return count("GET", kSteps) > before && p.loaded(stepPageProvider); }));
  QJsonObject q = lastStepsQuery();
  EXPECT_EQ(q.value("page").toString(), QStringLiteral("2"));
  EXPECT_EQ(q.value("phase").toString(), QStringLiteral("A1"));
  EXPECT_EQ(q.value("state").toString(), QStringLiteral("KIRITILMAGAN"));
  // A loaded provider does not mean a redrawn pager, so its text gets a wait of its own and the
  // pager is looked up anew in each round.
  ASSERT_TRUE(waitUntil([&] {
    Pager* pager = findInList<Pager>(s->list(), s, {}, true);
    return pager && pager->summaryText().contains(QStringLiteral("sahifa 2/"));
  })) << "the pager shows the answer's page";

  // "Tayyor": back to page 1; the same tab again asks again.
  tapSegment(s->stateTabs(), 1);
  ASSERT_TRUE(waitUntil([&] { return lastStepsQuery().value("state").toString() == QStringLiteral("TAYYOR"); }));
  // The list stood on page 2; a new state filter has to start over, as page 2 may not exist under
  // it.
  EXPECT_EQ(lastStepsQuery().value("page").toString(), QStringLiteral("1"));
  ASSERT_TRUE(waitUntil([&] { return p.loaded(stepPageProvider); }));
  before = count("GET", kSteps);
  tapSegment(s->stateTabs(), 1);
  EXPECT_TRUE(waitUntil([&] { return count("GET", kSteps) > before; })) << "a re-tap is a new filter value";
  ASSERT_TRUE(waitUntil([&] { return p.loaded(stepPageProvider); }));

  // The selected phase again: all phases.
  before = count("GET", kSteps);
  // Looked up again and not taken from a1, because the list may have made new cards since then.
  click(findInList<QWidget>(s->list(), s, QStringLiteral("phase:A1")));
  ASSERT_TRUE(waitUntil([&] { return count("GET", kSteps) > before && p.loaded(stepPageProvider); }));
  // The key is left out altogether, not sent empty, while the state filter stays as it was.
  EXPECT_FALSE(lastStepsQuery().contains("phase"));
  EXPECT_EQ(lastStepsQuery().value("state").toString(), QStringLiteral("TAYYOR"));

  // Leaving the section keeps the filter.
  p.desk()->select(kBankSection);
  turns(5);
  p.desk()->select(0);
  turns(5);
  // The pointer is fetched again because a section that was left can be destroyed, as the
  // held-action test at the end shows for the bank.
  s = p.content();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->stateTabs()->value().toString(), QStringLiteral("TAYYOR"));
  // The filter lives in the provider scope, which outlasts the section, so the new tabs and the
  // next request pick it up from there.
  EXPECT_EQ(p.container().read(stepFilterProvider).state, QStringLiteral("TAYYOR"));
  ASSERT_TRUE(waitUntil([&] { return p.loaded(stepPageProvider); }));
  EXPECT_EQ(lastStepsQuery().value("state").toString(), QStringLiteral("TAYYOR"));
}

TEST_F(ContentE2E, AddOpensTheFirstMissingStepAndDimmedRowsOpen) {
  Program p(QSize(1280, 860));
  ContentSection* s = p.content();
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(waitUntil([&] { return p.loaded(stepPageProvider) && p.loaded(contentSummaryProvider); }));
  // A copy, so the check at the end of the test still compares with the page the rows came from.
  const StepPage page = *p.value(stepPageProvider);
  // Zero means none found yet, as step numbers start at 1; the loop keeps only the first missing
  // one.
  qint64 firstMissing = 0;
  for (const StepRow& r : page.items)
    if (!r.exists && !firstMissing) firstMissing = r.stepId;
  ASSERT_GT(firstMissing, 0);

  press(s->addButton());
  // Read right after the press: the form opens within the click, with no request to wait for. The
  // step is the page's first gap, not published + draft + 1.
  EXPECT_EQ(s->openStep(), firstMissing);
  ASSERT_NE(s->form(), nullptr);
  EXPECT_TRUE(s->form()->isVisible());
  p.save(QStringLiteral("content_step_form_1280"));
  // The form offers no accessor for its back button, so it is found by its label.
  AppButton* back = nullptr;
  for (AppButton* b : s->form()->findChildren<AppButton*>())
    if (b->options().label == QStringLiteral("Kontentga qaytish")) back = b;
  press(back);
  EXPECT_FALSE(s->openStep().has_value());
  EXPECT_TRUE(s->list()->isVisible());

  // A dimmed row (a step not written yet) opens as well.
  DataTableRowView* dimmed = nullptr;
  // The list builds its rows as they come into view, so each entry is brought up and laid out
  // before its rows are searched. The visibility check skips rows that exist but are not on
  // screen.
  for (int k = 0; k < s->list()->entryCount() && !dimmed; ++k) {
    s->list()->showEntry(k);
    s->list()->layoutNow();
    for (DataTableRowView* r : s->findChildren<DataTableRowView*>())
      if (r->isVisible() && r->row().dimmed) dimmed = r;
  }
  ASSERT_NE(dimmed, nullptr);
  click(dimmed);
  ASSERT_TRUE(s->openStep().has_value());
  // The row does not tell its step number, so the opened step is looked up in the saved page and
  // has to be one that was missing there.
  bool listed = false;
  for (const StepRow& r : page.items) listed = listed || (r.stepId == *s->openStep() && !r.exists);
  EXPECT_TRUE(listed) << "opened " << *s->openStep();
}

TEST_F(ContentE2E, APullKeepsTheRowsOfTheSameAnswerAndShowsAChangedOne) {
  Program p(QSize(1280, 860));
  ContentSection* s = p.content();
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(waitUntil([&] { return p.loaded(stepPageProvider) && p.loaded(contentSummaryProvider); }));
  // Finds a visible row by the text of its first cell; null when no such row is laid out at the
  // moment.
  auto rowOf = [&](const QString& label) -> DataTableRowView* {
    for (DataTableRowView* r : s->findChildren<DataTableRowView*>()) {
      auto* head = qobject_cast<AppText*>(r->cellWidget(0));
      if (r->isVisible() && head && head->text() == label) return r;
    }
    return nullptr;
  };
  auto shown = [&](const QString& label) {
    DataTableRowView* r = nullptr;
    EXPECT_TRUE(waitUntil([&] {
      // Forces the pending layout in each round, since a row exists only after the list has placed
      // it.
      s->list()->layoutNow();
      return (r = rowOf(label)) != nullptr;
    })) << label.toStdString() << " never showed";
    return r;
  };
  // Settled: the entrances played, the scroll bar in place.
  ASSERT_NE(shown(QStringLiteral("4-qadam")), nullptr);
  turns(10);
  // Moves the animation clock on by hand so that the entrances finish without real waiting; the
  // turns around it let the widgets start and settle.
  AppTicker::instance().advance(600);
  turns(10);
  DataTableRowView* row = shown(QStringLiteral("4-qadam"));
  ASSERT_NE(row, nullptr);
  // A precondition: the test ends by showing that this row stops being dimmed.
  ASSERT_TRUE(row->row().dimmed) << "the demo's step 4 is not written yet";
  // A QPointer turns null when its widget is destroyed, so it reveals a rebuild that a plain
  // pointer could miss if the address were used again.
  QPointer<QWidget> cell(row->cellWidget(0));
  const int scroll = s->list()->verticalScrollBar()->value();
  // Runs one pull to refresh to its end. Both counts are taken first, and the wait asks for a new
  // request of each kind, a refresher at rest and both providers loaded, since any one of these
  // can hold before the answers are in.
  auto pull = [&] {
    const int summaries = count("GET", kSummary), pages = count("GET", kSteps);
    runDetached(s->refresher()->refresh(), "test refresh");
    ASSERT_TRUE(waitUntil([&] {
      return count("GET", kSummary) > summaries && count("GET", kSteps) > pages && !s->refresher()->refreshing() &&
             p.loaded(stepPageProvider) && p.loaded(contentSummaryProvider);
    }));
    // Gives the section time to rebuild from the answers before the caller looks at its rows.
    turns(5);
  };

  // The same answer: the very cells stay, where they were.
  pull();
  EXPECT_TRUE(cell) << "the row's cells were not built again";
  EXPECT_EQ(rowOf(QStringLiteral("4-qadam")), row);
  // A rebuilt list would tend to jump, so an unchanged scroll position belongs to an unnoticed
  // refresh.
  EXPECT_EQ(s->list()->verticalScrollBar()->value(), scroll);

  // Step 4 written and published elsewhere: the next pull shows it.
  StepSave save;
  save.stepId = 4;
  save.kind = QStringLiteral("LESSON");
  save.title = QStringLiteral("4-qadam · Test");
  save.isPublished = true;
  // Saved through the repository and not through the form, so the section is not told of it and
  // the change has to come from the next pull.
  awaitTask(p.container().read(adminRepositoryProvider)->saveStep(save));
  pull();
  EXPECT_TRUE(waitUntil([&] {
    s->list()->layoutNow();
    // The row is looked up again, because a changed answer may replace its widget.
    DataTableRowView* now = rowOf(QStringLiteral("4-qadam"));
    return now && !now->row().dimmed;
  })) << "the written step is no longer dimmed";
}

TEST_F(ContentE2E, FailedSummaryLeavesTabsAndTableWorking) {
  // Set before the program starts so that the very first summary request fails. It has no times
  // limit and stays until it is deleted further down.
  gServer->fault({{"method", "GET"}, {"path", kSummary}, {"status", 500}, {"body", QJsonObject{{"message", "Xulosa yo'q"}}}});
  Program p(QSize(1280, 860));
  ContentSection* s = p.content();
  ASSERT_NE(s, nullptr);
  // A provider counts as loaded here once its request has ended, even with an error; otherwise
  // this wait could not succeed with a failing summary.
  ASSERT_TRUE(waitUntil([&] { return p.loaded(stepPageProvider) && p.loaded(contentSummaryProvider); }));
  StateView* error = findInList<StateView>(s->list(), s);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->options().title, QStringLiteral("Ma'lumot olinmadi"));
  p.save(QStringLiteral("content_summary_error_1280"));

  const int before = count("GET", kSteps);
  tapSegment(s->stateTabs(), 2);
  ASSERT_TRUE(waitUntil([&] { return count("GET", kSteps) > before && p.loaded(stepPageProvider); }));
  EXPECT_EQ(lastStepsQuery().value("state").toString(), QStringLiteral("KUTILMOQDA"));
  EXPECT_NE(findInList<DataTableRowView>(s->list(), s), nullptr) << "the table still shows";

  // The fault has to go before the retry is pressed, or the retry would meet the same 500.
  gServer->control("DELETE", "/faults");
  const int summaries = count("GET", kSummary), steps = count("GET", kSteps);
  // Found again, since the tab change in between may have rebuilt the list.
  error = findInList<StateView>(s->list(), s);
  ASSERT_NE(error, nullptr);
  ASSERT_NE(error->button(), nullptr);
  press(error->button());
  ASSERT_TRUE(waitUntil([&] { return count("GET", kSummary) > summaries && p.loaded(contentSummaryProvider); }));
  turns(10);
  // The turns before this line give an unwanted steps request the time to reach the log.
  EXPECT_EQ(count("GET", kSteps), steps) << "retry fetches the summary only";
  EXPECT_NE(findInList<QWidget>(s->list(), s, QStringLiteral("PhaseCards")), nullptr);
}

TEST_F(ContentE2E, PhaseCardsFollowAFaultGivenSummary) {
  // The percents 150 and -10 lie outside 0 to 100 to test the clamping. They also disagree with
  // the counts, as 1 of 400 is far from 150 %, so a bar drawn from the counts would fail.
  const QJsonArray phases{
      QJsonObject{{"code", "FOUNDATION"}, {"title", "Poydevor"}, {"from", 1}, {"to", 400}, {"draft", 2}, {"label", "a"}, {"percent", 150}, {"total", 400}, {"published", 1}, {"missing", 397}, {"withVideo", 0}, {"withVocabulary", 0}, {"withQuestions", 0}},
      QJsonObject{{"code", "IELTS"}, {"title", "Ielts"}, {"from", 401}, {"to", 800}, {"draft", 0}, {"label", "b"}, {"percent", -10}, {"total", 400}, {"published", 1}, {"missing", 397}, {"withVideo", 0}, {"withVocabulary", 0}, {"withQuestions", 0}},
      QJsonObject{{"code", "SAT"}, {"title", "Sat"}, {"from", 801}, {"to", 1200}, {"draft", 0}, {"label", "c"}, {"percent", 50}, {"total", 400}, {"published", 1}, {"missing", 397}, {"withVideo", 0}, {"withVocabulary", 0}, {"withQuestions", 0}},
      QJsonObject{{"code", "OTHER"}, {"title", "Boshqa"}, {"from", 1201}, {"to", 2000}, {"draft", 0}, {"label", "d"}, {"percent", 100}, {"total", 400}, {"published", 1}, {"missing", 397}, {"withVideo", 0}, {"withVocabulary", 0}, {"withQuestions", 0}}};
  gServer->fault({{"method", "GET"}, {"path", kSummary}, {"status", 200},
                  {"body", QJsonObject{{"phases", phases}, {"totalSteps", 2000}, {"published", 3}, {"draft", 2}, {"note", ""}}}});
  Program p(QSize(1280, 860));
  ContentSection* s = p.content();
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(waitUntil([&] { return p.loaded(contentSummaryProvider) && p.loaded(stepPageProvider); }));
  turns(5);
  QWidget* cards = findInList<QWidget>(s->list(), s, QStringLiteral("PhaseCards"));
  ASSERT_NE(cards, nullptr);
  p.save(QStringLiteral("content_phase_colours_1280"));
  struct Row {
    const char* code;
    QRgb colour;
    double fill;
  };
  QWidget* first = cards->findChild<QWidget*>(QStringLiteral("phase:FOUNDATION"));
  ASSERT_NE(first, nullptr);
  QWidget* second = cards->findChild<QWidget*>(QStringLiteral("phase:IELTS"));
  ASSERT_NE(second, nullptr);
  // Both positions are mapped into the common parent, so equal heights mean that the cards stand
  // in one row.
  EXPECT_EQ(first->mapTo(cards, QPoint()).y(), second->mapTo(cards, QPoint()).y()) << "three columns at this width";
  for (const Row& r : {Row{"FOUNDATION", 0xFF5B0EC7, 1.0}, Row{"IELTS", 0xFFD96D0A, 0.0}, Row{"SAT", 0xFF2E90FA, 0.5},
                       Row{"OTHER", 0xFF5B0EC7, 1.0}}) {
    SCOPED_TRACE(r.code);
    QWidget* card = cards->findChild<QWidget*>(QStringLiteral("phase:") + QString::fromLatin1(r.code));
    ASSERT_NE(card, nullptr);
    const QImage img = card->grab().toImage();
    // The bar is the lowest row of track or phase colour in the middle.
    const QRgb track = QColor::fromRgba(0xFFF1EDFA).rgb(), colour = QColor::fromRgba(r.colour).rgb();
    // Scans the middle column upwards from near the bottom edge. At 50 % the middle may show
    // either colour, so both are accepted; stepping 3 px further up from the first hit lands
    // inside the bar and off its blended edge.
    int barY = -1;
    for (int y = img.height() - 3; y > 0 && barY < 0; --y) {
      const QRgb px = QColor(img.pixel(img.width() / 2, y)).rgb();
      if (px == track || px == colour) barY = y - 3;
    }
    ASSERT_GE(barY, 0);
    // Samples 24 px in from either side, clear of the bar's rounded ends. At 50 % the left sample
    // has the phase colour and the right one the track; at 0 both show the track.
    const QRgb nearStart = QColor(img.pixel(24, barY)).rgb();
    EXPECT_EQ(nearStart, r.fill > 0 ? colour : track);
    const QRgb nearEnd = QColor(img.pixel(img.width() - 24, barY)).rgb();
    if (r.fill >= 1.0) EXPECT_EQ(nearEnd, QColor::fromRgba(r.colour).rgb()) << "clamped to a full bar";
    else EXPECT_EQ(nearEnd, QColor::fromRgba(0xFFF1EDFA).rgb()) << "the track shows";
  }
}

TEST_F(ContentE2E, ScreenshotsOfTheContentList) {
  {
    // Each window size has its own block, so the first program is gone before the second one
    // starts.
    Program p(QSize(1280, 860));
    ASSERT_NE(p.content(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return p.loaded(stepPageProvider) && p.loaded(contentSummaryProvider); }));
    p.save(QStringLiteral("content_list_1280"));
    // The desk's badges: published steps and manual questions.
    ASSERT_TRUE(waitUntil([&] { return p.loaded(questionPageProvider); }));
    // The badges are refreshed after the provider has its answer, so a few turns pass before they
    // are read.
    turns(5);
    const auto& tiles = p.desk()->panel()->tiles();
    // Asserted because the tiles are indexed by section number below.
    ASSERT_EQ(tiles.size(), 6u);
    EXPECT_EQ(tiles[kContentSection]->item().badge, QString::number(p.value(contentSummaryProvider)->published));
    // The bank's badge needs the question page even though that section has not been opened here.
    EXPECT_EQ(tiles[kBankSection]->item().badge, QString::number(p.value(questionPageProvider)->countMaxsus));
    ContentSection* s = p.content();
    ASSERT_NE(findInList<Pager>(s->list(), s, {}, true), nullptr);
    p.save(QStringLiteral("content_list_end_1280"));
  }
  {
    Program p(QSize(480, 900));
    ASSERT_NE(p.content(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return p.loaded(stepPageProvider) && p.loaded(contentSummaryProvider); }));
    p.save(QStringLiteral("content_list_480"));
  }
}

// ---------------------------------------------------------------- questions

TEST_F(ContentE2E, AddSendsTrimmedValuesAndKeepsStepAndType) {
  Program p(QSize(1280, 860));
  QuestionsSection* s = p.questions();
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(waitUntil([&] { return p.loaded(questionPageProvider); }));
  p.save(QStringLiteral("questions_1280"));

  // A bad form sends nothing and says why under the fields.
  s->promptField()->setText(QStringLiteral(" ab "));
  // One above the upper limit, while the prompt trims to two characters and the answer is left
  // empty, so three checks fail in the same press.
  s->stepField()->setText(QStringLiteral("2001"));
  const int posts = count("POST", kQuestions);
  press(s->addButton());
  // Lets a request that was sent by mistake reach the log before the counts are compared.
  turns(5);
  EXPECT_EQ(count("POST", kQuestions), posts);
  EXPECT_EQ(s->stepField()->errorText(), QStringLiteral("Qadam 1 dan 2000 gacha"));
  EXPECT_EQ(s->promptField()->errorText(), QStringLiteral("Savol juda qisqa"));
  EXPECT_EQ(s->answerField()->errorText(), QStringLiteral("Javob bo'sh bo'lmasin"));
  EXPECT_EQ(s->promptField()->text(), QStringLiteral(" ab ")) << "input stays";

  struct Row {
    const char* name;
    const char* distractors;
    QJsonValue sent;  // undefined: no key
  };
  const Row rows[] = {
      {"no distractors, no key", "", QJsonValue(QJsonValue::Undefined)},
      {"blank parts dropped", "o'ttiz, , ellik,", QJsonArray{"o'ttiz", "ellik"}},
  };
  ASSERT_NE(s->typePills(), nullptr);
  tapPill(s->typePills()->pills().at(1));  // "UZ → EN"
  // The type is chosen once, before the loop; both rows check that it outlives a successful add.
  EXPECT_EQ(s->type(), QStringLiteral("UZ_TO_EN"));
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    s->stepField()->setText(QStringLiteral(" 40 "));
    s->promptField()->setText(QStringLiteral("  «forty» — o'zbekchasi?  "));
    s->answerField()->setText(QStringLiteral(" qirq "));
    s->distractorField()->setText(QString::fromUtf8(r.distractors));
    const int before = count("POST", kQuestions);
    press(s->addButton());
    // The request has to be in the log and the form released again, as the message and the cleared
    // fields come only with the answer.
    ASSERT_TRUE(waitUntil([&] { return !s->busy() && count("POST", kQuestions) > before; }));
    const QJsonObject body = gServer->lastBody("POST", kQuestions);
    EXPECT_EQ(body.value("stepId").toInt(), 40);
    EXPECT_EQ(body.value("type").toString(), QStringLiteral("UZ_TO_EN"));
    EXPECT_EQ(body.value("prompt").toString(), QStringLiteral("«forty» — o'zbekchasi?"));
    EXPECT_EQ(body.value("correctAnswer").toString(), QStringLiteral("qirq"));
    EXPECT_EQ(body.value("distractors"), r.sent);
    // An empty list would be a different request, so the key itself has to be absent when no
    // distractor is given.
    EXPECT_EQ(body.contains("distractors"), !r.sent.isUndefined());
    EXPECT_EQ(s->messageText(), QStringLiteral("Savol qo'shildi"));
    // Trimming applies to what is sent, not to what is shown: the body has 40 while the field
    // keeps the blanks as typed.
    EXPECT_EQ(s->stepField()->text(), QStringLiteral(" 40 "));
    EXPECT_EQ(s->type(), QStringLiteral("UZ_TO_EN"));
    EXPECT_TRUE(s->promptField()->text().isEmpty());
    EXPECT_TRUE(s->answerField()->text().isEmpty());
    EXPECT_TRUE(s->distractorField()->text().isEmpty());
  }
  ASSERT_TRUE(waitUntil([&] { return p.loaded(questionPageProvider); }));
  // The two manual questions of the demo bank plus the two added by the rows.
  EXPECT_EQ(p.value(questionPageProvider)->countMaxsus, 4);
}

TEST_F(ContentE2E, HeldAddShowsBusyAndAMalformedAnswerClearsIt) {
  Program p(QSize(1280, 860));
  QuestionsSection* s = p.questions();
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(waitUntil([&] { return p.loaded(questionPageProvider); }));
  // Used twice, because a successful add empties the prompt and the answer.
  auto fill = [&] {
    s->stepField()->setText(QStringLiteral("12"));
    s->promptField()->setText(QStringLiteral("twelve"));
    s->answerField()->setText(QStringLiteral("o'n ikki"));
  };
  // Holds one answer back for 2 s, the time in which the busy state can be looked at.
  gServer->fault({{"method", "POST"}, {"path", kQuestions}, {"kind", "delay"}, {"delayMs", 2000}, {"times", 1}});
  fill();
  press(s->addButton());
  // Busy starts within the press itself, so no wait is needed here; the later waits for its end
  // depend on that as well.
  EXPECT_TRUE(s->busy());
  EXPECT_TRUE(s->addButton()->options().busy);
  EXPECT_TRUE(s->regenerateButton()->isDisabled());
  EXPECT_FALSE(s->stepField()->lineEdit()->isEnabled());
  EXPECT_FALSE(s->promptField()->lineEdit()->isEnabled());
  // The pills are made again when busy ends, so each is looked up anew.
  for (size_t i = 0; i < 3 && s->busy(); ++i) {
    // Read before each tap, so the check compares with the type of that moment and not with a
    // fixed one.
    const QString before = s->type();
    tapPill(s->typePills()->pills().at(i));
    // The held answer may arrive during the tap, and from then on the pills work again; the check
    // applies only while the form is still busy.
    if (s->busy()) {
      EXPECT_EQ(s->type(), before) << "pills do nothing while busy";
    }
  }
  QWidget* cell = findInList<QWidget>(s->list(), s, QStringLiteral("action:q-3"));
  ASSERT_NE(cell, nullptr);
  ASSERT_NE(cell->findChild<AppButton*>(), nullptr);
  EXPECT_FALSE(cell->findChild<AppButton*>()->isDisabled()) << "deleting stays possible";
  p.save(QStringLiteral("questions_busy_1280"));
  // The limit of 8 s leaves room beyond the 2 s for which the answer is held.
  ASSERT_TRUE(waitUntil([&] { return !s->busy(); }, 8000));
  EXPECT_EQ(s->messageText(), QStringLiteral("Savol qo'shildi"));

  // A regeneration answered with broken JSON: not an ApiException, still shown.
  gServer->fault({{"method", "POST"}, {"path", "/content/generate-questions"}, {"kind", "malformed"}, {"times", 1}});
  fill();
  press(s->regenerateButton());
  ASSERT_TRUE(waitUntil([&] { return !s->busy(); }));
  ASSERT_TRUE(s->errorText().has_value()) << "a malformed answer is a failure";
  EXPECT_FALSE(s->errorText()->isEmpty());
  // An error and a message exclude each other: the text from the successful add has to go when the
  // failure shows.
  EXPECT_FALSE(s->messageText().has_value());
  EXPECT_EQ(s->promptField()->text(), QStringLiteral("twelve")) << "input stays";
  EXPECT_FALSE(s->addButton()->isDisabled());
  // The notice is built with the list's next update, so the turns come before the search for it.
  turns(5);
  NoticeBox* notice = findInList<NoticeBox>(s->list(), s, QStringLiteral("error"));
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->text(), *s->errorText());
}

TEST_F(ContentE2E, DeleteShowsTheAnswersMessageOrItsOwn) {
  Program p(QSize(1280, 860));
  QuestionsSection* s = p.questions();
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(waitUntil([&] { return p.loaded(questionPageProvider); }));
  struct Row {
    const char* name;
    QJsonObject answer;
    QString shown;
  };
  const Row rows[] = {
      {"the answer's message", QJsonObject{{"ok", true}, {"message", "Savol arxivga olindi"}}, QStringLiteral("Savol arxivga olindi")},
      {"no message", QJsonObject{{"ok", true}}, QStringLiteral("Savol o'chirildi")},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Read anew for each row, since the question of the row before has been deleted.
    const QuestionPage page = *p.value(questionPageProvider);
    QString id;
    // Only editable questions can be deleted here; without a break the loop ends with the last one
    // on the page.
    for (const QuestionRow& q : page.items)
      if (q.editable) id = q.id;
    ASSERT_FALSE(id.isEmpty());
    const QString path = kQuestions + QStringLiteral("/") + id;
    // Answers the delete once in the server's place, so the question is still in the bank
    // afterwards.
    gServer->fault({{"method", "DELETE"}, {"path", path}, {"status", 200}, {"body", r.answer}, {"times", 1}});
    QWidget* cell = findInList<QWidget>(s->list(), s, QStringLiteral("action:") + id);
    ASSERT_NE(cell, nullptr);
    AppButton* del = cell->findChild<AppButton*>();
    // Taken before the press so that the reload that follows the delete can be told from earlier
    // ones.
    const int gets = count("GET", kQuestions);
    press(del);
    // The path holds the question's id, so the count is 1 for this delete whatever other rows have
    // sent.
    ASSERT_TRUE(waitUntil([&] { return !s->busy() && count("DELETE", path) == 1; }));
    EXPECT_EQ(s->messageText(), r.shown);
    EXPECT_TRUE(waitUntil([&] { return count("GET", kQuestions) > gets; })) << "the page reloads";
    ASSERT_TRUE(waitUntil([&] { return p.loaded(questionPageProvider); }));
    // The fault answered in place of the server: delete it for real for the next row.
    awaitTask(p.container().read(adminRepositoryProvider)->deleteQuestion(id));
    // The repository call went around the section, so the page is still the old one; without this
    // the next row would pick the same deleted question.
    p.container().invalidate(questionPageProvider);
    ASSERT_TRUE(waitUntil([&] { return p.loaded(questionPageProvider); }));
  }
}

TEST_F(ContentE2E, SourceTabsAndRegeneration) {
  // Steps 7 and 42 serve as markers: they come back in the regeneration request below, which shows
  // that its range is taken from the loaded page.
  QJsonObject page{{"fromStep", 7}, {"toStep", 42}, {"page", 1}, {"pageSize", 50}, {"total", 0},
                   {"counts", QJsonObject{{"total", 0}, {"avto", 0}, {"maxsus", 0}}}, {"items", QJsonArray{}}};
  // For one request only, so the reload after the regeneration gets the server's own answer.
  gServer->fault({{"method", "GET"}, {"path", kQuestions}, {"status", 200}, {"body", page}, {"times", 1}});
  Program p(QSize(1280, 860));
  QuestionsSection* s = p.questions();
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(waitUntil([&] { return p.loaded(questionPageProvider); }));
  StateView* empty = findInList<StateView>(s->list(), s);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->options().title, QStringLiteral("Savol topilmadi"));
  Pager* pager = findInList<Pager>(s->list(), s, {}, true);
  ASSERT_NE(pager, nullptr);
  // No questions still make one page, so the text reads 1/1 and not 1/0, and both arrows are off.
  EXPECT_EQ(pager->summaryText(), QStringLiteral("Jami 0 savol · sahifa 1/1"));
  EXPECT_FALSE(pager->previousEnabled());
  EXPECT_FALSE(pager->nextEnabled());
  p.save(QStringLiteral("questions_empty_1280"));

  press(s->regenerateButton());
  ASSERT_TRUE(waitUntil([&] { return !s->busy(); }));
  const QJsonObject body = gServer->lastBody("POST", QStringLiteral("/content/generate-questions"));
  EXPECT_EQ(body.value("fromStep").toInt(), 7);
  EXPECT_EQ(body.value("toStep").toInt(), 42);
  ASSERT_TRUE(s->messageText().has_value());
  // The numbers depend on what the server creates, so only the fixed parts of the sentence are
  // checked.
  EXPECT_TRUE(s->messageText()->startsWith(QStringLiteral("Yangi: "))) << s->messageText()->toStdString();
  EXPECT_TRUE(s->messageText()->contains(QStringLiteral(" · bor: ")));
  ASSERT_TRUE(waitUntil([&] { return p.loaded(questionPageProvider); }));

  tapSegment(s->sourceTabs(), 2);
  // The tab at index 2 asks for MAXSUS, and the one at index 0 drops the key; either choice goes
  // back to page 1.
  ASSERT_TRUE(waitUntil([&] { return gServer->lastQuery("GET", kQuestions).value("source").toString() == QStringLiteral("MAXSUS"); }));
  EXPECT_EQ(gServer->lastQuery("GET", kQuestions).value("page").toString(), QStringLiteral("1"));
  ASSERT_TRUE(waitUntil([&] { return p.loaded(questionPageProvider); }));
  tapSegment(s->sourceTabs(), 0);
  ASSERT_TRUE(waitUntil([&] { return !gServer->lastQuery("GET", kQuestions).contains("source") && p.loaded(questionPageProvider); }));
  EXPECT_EQ(gServer->lastQuery("GET", kQuestions).value("page").toString(), QStringLiteral("1"));
}

TEST_F(ContentE2E, DeletingTheLastRowOfTheLastPage) {
  Program p(QSize(1280, 860));
  // The demo bank holds two manual questions; 99 more make 101: three pages.
  auto repo = p.container().read(adminRepositoryProvider);
  // At 50 questions a page, 101 fill two pages and leave a single row on the third, the one to
  // delete. The steps run from 100 to 198, within the allowed range.
  for (int i = 0; i < 99; ++i) {
    NewQuestion q;
    q.stepId = 100 + i;
    q.type = QStringLiteral("EN_TO_UZ");
    q.prompt = QStringLiteral("word %1").arg(i);
    q.correctAnswer = QStringLiteral("so'z %1").arg(i);
    awaitTask(repo->createQuestion(q));
  }
  QuestionsSection* s = p.questions();
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(waitUntil([&] { return p.loaded(questionPageProvider); }));
  tapSegment(s->sourceTabs(), 2);
  ASSERT_TRUE(waitUntil([&] {
    // Waiting for the total of 101 tells the filtered answer from the unfiltered one that is still
    // loaded right after the tap.
    const std::optional<QuestionPage> v = p.value(questionPageProvider);
    return p.loaded(questionPageProvider) && v && v->total == 101;
  }));
  for (int page = 2; page <= 3; ++page) {
    ASSERT_TRUE(waitUntil([&] { return p.loaded(questionPageProvider); }));
    turns(3);  // the section rebuilds from the answer at the end of the turn
    Pager* pager = findInList<Pager>(s->list(), s, {}, true);
    tapPagerNext(pager);
    ASSERT_TRUE(waitUntil([&] {
      const std::optional<QuestionPage> v = p.value(questionPageProvider);
      // The page number in the answer is compared, because the former page stays readable until
      // the new one arrives.
      return p.loaded(questionPageProvider) && v && v->page == page;
    }));
  }
  const QuestionPage last = *p.value(questionPageProvider);
  // A precondition: with more than one row the page would not be empty after the delete.
  ASSERT_EQ(last.items.size(), 1);
  EXPECT_EQ(last.total, 101);
  QWidget* cell = findInList<QWidget>(s->list(), s, QStringLiteral("action:") + last.items[0].id);
  ASSERT_NE(cell, nullptr);
  press(cell->findChild<AppButton*>());
  ASSERT_TRUE(waitUntil([&] {
    const std::optional<QuestionPage> v = p.value(questionPageProvider);
    // The total of 100 marks the reloaded page; the one from before the delete still says 101.
    return !s->busy() && p.loaded(questionPageProvider) && v && v->total == 100;
  }));
  turns(5);
  StateView* empty = findInList<StateView>(s->list(), s);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->options().title, QStringLiteral("Savol topilmadi"));
  Pager* pager = findInList<Pager>(s->list(), s, {}, true);
  ASSERT_NE(pager, nullptr);
  // 100 questions make two pages, but the section stays on page 3 and shows it as empty. The
  // previous arrow is the way back, so it has to remain enabled.
  EXPECT_EQ(pager->summaryText(), QStringLiteral("Jami 100 savol · sahifa 3/2"));
  EXPECT_TRUE(pager->previousEnabled());
  EXPECT_FALSE(pager->nextEnabled());
}

TEST_F(ContentE2E, ScreenshotOfTheQuestionBankNarrow) {
  Program p(QSize(480, 900));
  QuestionsSection* s = p.questions();
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(waitUntil([&] { return p.loaded(questionPageProvider); }));
  p.save(QStringLiteral("questions_480"));
}

// Run under ASan/UBSan: the section goes while its call is held.
TEST_F(ContentE2E, SectionSwitchedDuringAHeldActionAndARefresh) {
  Program p(QSize(1280, 860));
  QuestionsSection* s = p.questions();
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(waitUntil([&] { return p.loaded(questionPageProvider); }));
  const QString generate = QStringLiteral("/content/generate-questions");
  // A minute is longer than the waits in this test, so the answer comes when it is released and
  // not by itself.
  gServer->fault({{"method", "POST"}, {"path", generate}, {"kind", "delay"}, {"delayMs", 60000}, {"times", 1}});
  press(s->regenerateButton());
  ASSERT_TRUE(s->busy());
  // Turns null when the section is destroyed, which the test has to be sure of before it releases
  // the answer.
  QPointer<QuestionsSection> gone(s);
  p.desk()->select(0);
  turns(5);
  EXPECT_TRUE(waitUntil([&] { return gone.isNull(); }));
  // Counted after the section is gone, so the rise below can only come from the work that outlived
  // it.
  const int gets = count("GET", kQuestions);
  gServer->control("POST", "/faults/release");
  ASSERT_TRUE(waitUntil([&] { return count("POST", generate) == 1 && count("GET", kQuestions) > gets; }, 5000))
      << "the bank reloads for the desk's badge";

  // A pull whose reload is held, then the section goes.
  s = p.questions();
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(waitUntil([&] { return p.loaded(questionPageProvider); }));
  gServer->fault({{"method", "GET"}, {"path", kQuestions}, {"kind", "delay"}, {"delayMs", 60000}, {"times", 1}});
  // Not awaited, because the refresh cannot finish before its held answer is released.
  runDetached(s->refresher()->refresh(), "test refresh");
  // Enough turns for the request to leave before the section is switched; otherwise nothing would
  // be held.
  turns(2);
  p.desk()->select(0);
  turns(5);
  ContentSection* c = p.content();
  ASSERT_NE(c, nullptr);
  // The same is done with the summary on the content section, so two refreshes hang at once when
  // the sections change again.
  gServer->fault({{"method", "GET"}, {"path", kSummary}, {"kind", "delay"}, {"delayMs", 60000}, {"times", 1}});
  runDetached(c->refresher()->refresh(), "test refresh");
  turns(2);
  p.desk()->select(kBankSection);
  turns(5);
  // Both held answers arrive with their sections left.
  gServer->control("POST", "/faults/release");
  // Real time for the released answers to come through the sockets; the turns after it run what
  // they set off.
  QTest::qWait(100);
  turns(10);
  // Both providers have to settle although the sections that asked for the reloads are no longer
  // there.
  EXPECT_TRUE(waitUntil([&] { return p.loaded(questionPageProvider) && p.loaded(contentSummaryProvider); }));
}
