// The step editor in the real program against the local server: what the
// form shows of a draft, what each save sends (the request log is the
// truth), the back guard, the step-number field, and the failures the form
// must come back from.
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollArea>

#include <gtest/gtest.h>

#include "content_program.h"
#include "screens/super_admin/step_form.h"
#include "theme/app_colors.h"
#include "widgets/app_back_scope.h"
#include "widgets/app_button.h"
#include "widgets/app_dialog.h"
#include "widgets/app_text.h"
#include "widgets/data_table.h"
#include "widgets/form_fields.h"
#include "widgets/nav_chrome.h"
#include "widgets/page_states.h"
#include "widgets/panels.h"
#include "server_suite.h"

namespace {

// The editor loads a step from /content/admin/steps/{id} but saves it to /content/steps/{id}, so
// loads and saves are counted under different paths in the request log.
QString stepPath(qint64 id) { return kSteps + QStringLiteral("/%1").arg(id); }
QString savePath(qint64 id) { return QStringLiteral("/content/steps/%1").arg(id); }
// Counts the PUTs to whatever path, so "nothing sent" also catches a save that went to the wrong
// step, which a count on a single savePath would miss.
int puts() {
  int n = 0;
  for (const QJsonValue& v : gServer->log())
    if (v["method"].toString() == QLatin1String("PUT")) ++n;
  return n;
}

// A GET /content/admin/steps/{id} answer with the given step object.
QJsonObject draftAnswer(qint64 id, QJsonObject step) {
  // The step is a copy that gets filled up. These two values overwrite whatever the caller gave,
  // while vocabulary and videos are added only when absent, so a test can bring its own videos.
  step.insert("isPublished", false);
  step.insert("contentVersion", 1);
  if (!step.contains("vocabulary")) step.insert("vocabulary", QJsonArray{});
  if (!step.contains("videos")) step.insert("videos", QJsonArray{});
  // The id sits beside the step object, not inside it. The form takes an answer without "stepId"
  // as malformed, see OddAnswersLeaveTheFormUsable.
  return QJsonObject{{"stepId", id},
                     {"exists", true},
                     {"phase", QJsonObject{{"code", "A1"}, {"label", "A1 · Boshlang'ich"}}},
                     {"checkpoint", 10},
                     {"isCheckpoint", false},
                     {"state", "KUTILMOQDA"},
                     {"step", step},
                     {"questions", QJsonObject{{"label", "0 ta savol"}}}};
}

// Replaces the answer of one load only, so it must be called before the step is opened.
void answerDraft(qint64 id, QJsonObject step) {
  gServer->fault({{"method", "GET"}, {"path", stepPath(id)}, {"status", 200}, {"body", draftAnswer(id, step)}, {"times", 1}});
}

// The signed-in program with the content section open. It adds the steps that the tests share:
// opening a step, saving it and reading the dialog over the window. A test must set gServer before
// it makes one, as the base class uses it at once.
struct Editor : Program {
  explicit Editor(QSize size = QSize(1280, 860)) : Program(size) {
    // content() also switches the desk to its section, so this check must come before the wait for
    // that section's data. A provider that ended in an error counts as loaded too.
    EXPECT_NE(content(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return loaded(stepPageProvider) && loaded(contentSummaryProvider); }));
    // Keyboard focus is given only inside an active window. Without this the tests that set and
    // check focus on the step number would fail.
    window()->activateWindow();
    QApplication::setActiveWindow(window());
  }
  QWidget* window() { return page()->window(); }
  // Goes through content(), which selects the content section again if the desk shows another. A
  // test that has left the section on purpose must not call this while it wants to stay away.
  StepForm* form() { return content() ? qobject_cast<StepForm*>(content()->form()) : nullptr; }
  // Opens a step from the section and waits until its load has ended.
  StepForm* open(qint64 id) {
    // The checks here are EXPECTs because gtest's ASSERT macros need a function returning void.
    // The result can therefore be null, and the callers assert on it themselves.
    content()->openForm(id);
    turns(3);
    StepForm* f = form();
    EXPECT_NE(f, nullptr);
    if (f) {
      EXPECT_TRUE(waitUntil([&] { return !f->loading(); })) << "step " << id << " never loaded";
    }
    turns(3);
    return f;
  }
  // Presses a save button and waits for the call to end.
  QJsonObject saveAndWait(StepForm* f, bool publish, qint64 id) {
    // The id names the step the PUT should go to, which need not be the step loaded: after a
    // failed reload step 41 is shown and 42 is expected. Exactly one more PUT must appear, or the
    // body returned below would not be that of this save.
    const int before = count("PUT", savePath(id));
    press(publish ? f->publishButton() : f->draftButton());
    // This wait relies on saving() being true as soon as press() returns; otherwise it would end
    // before the call had begun.
    EXPECT_TRUE(waitUntil([&] { return !f->saving(); }));
    EXPECT_EQ(count("PUT", savePath(id)), before + 1);
    return gServer->lastBody("PUT", savePath(id));
  }
  // True for whichever modal is open over the window; the tests tell the back guard's question by
  // its texts.
  bool asking() { return AppModal::isOpen(window()); }
  AppButton* dialogButton(const QString& label) { return buttonIn(window(), label); }
  const int contentIndex = kContentSection;
};

// Tab from the step number to the next field.
void leaveStepField(StepForm* f) {
  // Setting the text of the field does not focus it, and the load hangs on the focus leaving, so
  // the field must hold the focus first. A failed ASSERT here ends only this helper, not the test
  // that called it.
  f->stepField()->lineEdit()->setFocus(Qt::OtherFocusReason);
  turns(1);
  ASSERT_TRUE(f->stepField()->lineEdit()->hasFocus());
  QTest::keyClick(f->stepField()->lineEdit(), Qt::Key_Tab);
  turns(2);
  ASSERT_FALSE(f->stepField()->lineEdit()->hasFocus());
}

// Gives each test the binary's server in a reset state. Tests that check absolute counts, such as
// one GET of step 42, need the log to start without requests from the test before.
class StepFormE2E : public ServerSuite {
 protected:
  void SetUp() override {
    gServer = &server();
    gServer->reset();
  }
};

}  // namespace

// Follows one step from the filtered list through editing and publishing and back to the list. It
// checks three things that must agree: the body sent, the form after the save and the data
// reloaded behind it.
TEST_F(StepFormE2E, PublishSendsTheEditedStepAndTheListFollows) {
  Editor p;
  ContentSection* s = p.content();
  ASSERT_NE(s, nullptr);
  // A filter to come back to: "Tayyor".
  click(s->stateTabs()->segmentWidgets().at(1));
  // The filter's value alone is not enough, as the page for it may still be loading. Both must
  // hold before a row is picked.
  ASSERT_TRUE(waitUntil([&] { return p.container().read(stepFilterProvider).state == QStringLiteral("TAYYOR") &&
                                     p.loaded(stepPageProvider); }));
  turns(5);
  DataTableRowView* row = nullptr;
  // The row is looked up afresh on each try and the pointer cleared first, so a row from an
  // earlier try is never the one clicked.
  ASSERT_TRUE(waitUntil([&] {
    row = nullptr;
    for (DataTableRowView* r : s->findChildren<DataTableRowView*>())
      if (r->isVisible() && !row) row = r;
    return row != nullptr;
  }));
  click(row);
  ASSERT_EQ(s->openStep(), 1) << "the first ready step is step 1";
  StepForm* f = p.form();
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(waitUntil([&] { return !f->loading(); }));
  turns(10);
  EXPECT_EQ(f->stepField()->text(), QStringLiteral("1"));
  EXPECT_EQ(f->vocabulary().size(), 2);
  // The stored length is 312 seconds: 5 * 60 + 12. The save below must join the two boxes into 312
  // again.
  EXPECT_EQ(f->minutesField()->text(), QStringLiteral("5"));
  EXPECT_EQ(f->secondsField()->text(), QStringLiteral("12"));
  EXPECT_FALSE(f->longTextField()->isVisible()) << "a lesson has no long text";
  EXPECT_FALSE(f->dirty());
  p.save(QStringLiteral("step_form_1280"));

  // The spaces around the title and the English word are typed on purpose: the body must hold
  // "Alifbo: A–F" and "breakfast" without them.
  f->titleField()->setText(QStringLiteral("  Alifbo: A–F  "));
  f->vocabEnField()->setText(QStringLiteral(" breakfast "));
  f->vocabUzField()->setText(QStringLiteral("nonushta"));
  press(f->addVocabButton());
  ASSERT_EQ(f->vocabulary().size(), 3);
  EXPECT_TRUE(f->vocabEnField()->text().isEmpty());
  EXPECT_TRUE(f->dirty());
  // These were already fetched while the section opened, so a reload can be told only by the
  // counts growing beyond the values taken before the save.
  const int summaries = count("GET", kSummary), pages = count("GET", kSteps), banks = count("GET", kQuestions);
  const QJsonObject body = p.saveAndWait(f, true, 1);
  EXPECT_EQ(body.value("title").toString(), QStringLiteral("Alifbo: A–F"));
  EXPECT_EQ(body.value("kind").toString(), QStringLiteral("LESSON"));
  EXPECT_TRUE(body.value("isPublished").toBool());
  // A lesson sends neither long text; the keys must be absent, not empty.
  EXPECT_FALSE(body.contains("developmentText"));
  EXPECT_FALSE(body.contains("monologueText"));
  const QJsonArray vocab = body.value("vocabulary").toArray();
  ASSERT_EQ(vocab.size(), 3);
  // Rows that came from the server go back in their order and with their ids, and the added row
  // follows them.
  EXPECT_EQ(vocab[0].toObject().value("id").toString(), QStringLiteral("v-1"));
  EXPECT_EQ(vocab[1].toObject().value("id").toString(), QStringLiteral("v-2"));
  EXPECT_FALSE(vocab[2].toObject().contains("id")) << "a new row has no id";
  EXPECT_EQ(vocab[2].toObject().value("en").toString(), QStringLiteral("breakfast"));
  EXPECT_EQ(vocab[2].toObject().value("kind").toString(), QStringLiteral("WORD"));
  const QJsonArray videos = body.value("videos").toArray();
  ASSERT_EQ(videos.size(), 1);
  EXPECT_EQ(videos[0].toObject().value("id").toString(), QStringLiteral("vid-1"));
  EXPECT_EQ(videos[0].toObject().value("durationSec").toInt(), 312);

  ASSERT_TRUE(f->successText().has_value());
  // Only the two ends are compared; the number of questions between them is left open.
  EXPECT_TRUE(f->successText()->startsWith(QStringLiteral("Qadam 1 chop etildi · ")));
  EXPECT_TRUE(f->successText()->endsWith(QStringLiteral(" ta savol")));
  EXPECT_TRUE(f->successNotice()->isVisible());
  EXPECT_EQ(f->successNotice()->text(), *f->successText());
  EXPECT_FALSE(f->dirty()) << "clean after the save";
  EXPECT_EQ(p.form(), f) << "the form stays open";
  // The form stays open, yet the data behind it must be fetched again. The reloads finish in no
  // fixed order, so the wait is for all three.
  ASSERT_TRUE(waitUntil([&] {
    return count("GET", kSummary) > summaries && count("GET", kSteps) > pages && count("GET", kQuestions) > banks;
  })) << "summary, step page and question page reload";
  p.save(QStringLiteral("step_form_published_1280"));

  press(f->backButton());
  EXPECT_FALSE(s->openStep().has_value());
  EXPECT_TRUE(s->list()->isVisible());
  // The filter chosen before the form was opened is still set, both in the tabs and in the
  // provider behind them.
  EXPECT_EQ(s->stateTabs()->value().toString(), QStringLiteral("TAYYOR"));
  EXPECT_EQ(p.container().read(stepFilterProvider).state, QStringLiteral("TAYYOR"));
}

// Step 10 has a long text, a review range and a checkpoint mark, none of which a plain lesson
// shows. Saving it as a draft unchanged must send back what was loaded.
TEST_F(StepFormE2E, MonologueStepShowsAndSendsItsText) {
  Editor p;
  StepForm* f = p.open(10);
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->longTextField()->isVisible());
  EXPECT_EQ(f->longTextField()->label()->text()->text(), QStringLiteral("MONOLOG MATNI"));
  EXPECT_EQ(f->longTextArea()->text(), QStringLiteral("Tell about yourself."));
  EXPECT_EQ(f->reviewFromField()->text(), QStringLiteral("1"));
  // A whole number of minutes shows "0" in the seconds box rather than leaving it empty.
  EXPECT_EQ(f->minutesField()->text(), QStringLiteral("3"));
  EXPECT_EQ(f->secondsField()->text(), QStringLiteral("0"));
  QWidget* chip = f->findChild<QWidget*>(QStringLiteral("checkpoint"));
  ASSERT_NE(chip, nullptr);
  // A missing pill gives an empty string here, so the test fails on the comparison instead of
  // reading through a null pointer.
  EXPECT_EQ(chip->findChild<AdminPill*>() ? chip->findChild<AdminPill*>()->label() : QString(),
            QStringLiteral("EXAM qadami"));
  const QJsonObject body = p.saveAndWait(f, false, 10);
  EXPECT_EQ(body.value("monologueText").toString(), QStringLiteral("Tell about yourself."));
  EXPECT_FALSE(body.contains("developmentText"));
  EXPECT_EQ(body.value("reviewFrom").toInt(), 1);
  EXPECT_EQ(body.value("reviewTo").toInt(), 9);
  EXPECT_FALSE(body.value("isPublished").toBool());
  // A draft save has its own message, without the question count that the publish message carries.
  EXPECT_EQ(f->successText(), QStringLiteral("Qadam 10 qoralama saqlandi"));
}

TEST_F(StepFormE2E, BackAsksOnlyAboutUnsavedTyping) {
  Editor p;
  StepForm* f = p.open(2);
  ASSERT_NE(f, nullptr);
  // Only a vocabulary input is typed into.
  f->vocabEnField()->setText(QStringLiteral("x"));
  // Text in the vocabulary inputs counts as unsaved although no row has been added: the list
  // itself is unchanged at this point.
  EXPECT_TRUE(f->dirty());
  struct Row {
    const char* name;
    std::function<void(Editor&)> answer;
  };
  // The two ways to stay: the button that says so, and closing the dialog without an answer. Both
  // must leave the form, its typing and the desk's section as they were.
  const Row stays[] = {
      {"Qolaman", [](Editor& e) { press(e.dialogButton(QStringLiteral("Qolaman"))); }},
      {"dismissed", [](Editor& e) { AppModal::dismissTop(e.window()); }},
  };
  for (const Row& r : stays) {
    SCOPED_TRACE(r.name);
    // The request starts at the form, so the form's guard must take it before the desk does. If
    // the desk acted as well, the current section would change, which is checked below.
    AppBack::request(f);
    ASSERT_TRUE(waitUntil([&] { return p.asking(); }));
    EXPECT_TRUE(p.texts().contains(QStringLiteral("Saqlanmagan o'zgarish bor")));
    EXPECT_TRUE(p.texts().contains(QStringLiteral("Kiritilganlar yo'qoladi")));
    r.answer(p);
    ASSERT_TRUE(waitUntil([&] { return !p.asking(); }));
    turns(5);
    EXPECT_EQ(p.desk()->current(), p.contentIndex) << "the desk's own back did not run";
    EXPECT_NE(p.desk()->current(), 0);
    EXPECT_EQ(p.form(), f) << "the form stays";
  }
  // Staying twice has not used up the guard: the third request asks again, and this time the
  // answer is to leave.
  AppBack::request(f);
  ASSERT_TRUE(waitUntil([&] { return p.asking(); }));
  press(p.dialogButton(QStringLiteral("Chiqaman")));
  ASSERT_TRUE(waitUntil([&] { return !p.content()->openStep().has_value(); }));
  EXPECT_EQ(p.desk()->current(), p.contentIndex);

  // "Kontentga qaytish" leaves at once, however dirty.
  f = p.open(2);
  // The form was opened anew, so this title edit is what makes it dirty. The form's own button
  // skips the question that a back request would ask.
  f->titleField()->setText(QStringLiteral("Boshqa"));
  ASSERT_TRUE(f->dirty());
  press(f->backButton());
  EXPECT_FALSE(p.asking());
  EXPECT_FALSE(p.content()->openStep().has_value());

  // A clean form leaves on a back request without asking.
  f = p.open(2);
  // The same request that asked above now closes the form, as nothing has been typed since it was
  // opened.
  AppBack::request(f);
  ASSERT_TRUE(waitUntil([&] { return !p.content()->openStep().has_value(); }));
  EXPECT_FALSE(p.asking());
  EXPECT_EQ(p.desk()->current(), p.contentIndex);
}

TEST_F(StepFormE2E, StepNumberLoadsWhenLeftNotOnReturn) {
  Editor p;
  StepForm* f = p.open(41);
  ASSERT_NE(f, nullptr);
  // An edit is left unsaved on purpose, to show that loading another step replaces it without a
  // question.
  f->titleField()->setText(QStringLiteral("Unsaved"));
  QLineEdit* step = f->stepField()->lineEdit();
  step->setFocus(Qt::OtherFocusReason);
  // With the old number selected, the keys replace 41 by 42 instead of adding digits to it.
  step->selectAll();
  QTest::keyClicks(step, QStringLiteral("42"));
  QTest::keyClick(step, Qt::Key_Return);
  turns(5);
  EXPECT_EQ(count("GET", stepPath(42)), 0) << "Return does not load";
  leaveStepField(f);
  // Return and Tab together must cause one load, hence the exact count.
  ASSERT_TRUE(waitUntil([&] { return count("GET", stepPath(42)) == 1 && !f->loading(); }));
  EXPECT_FALSE(p.asking()) << "no question, whatever was typed";
  EXPECT_EQ(f->draft()->stepId, 42);
  EXPECT_TRUE(f->titleField()->text().isEmpty()) << "the other step's content replaced the edits";
  EXPECT_FALSE(f->dirty());

  // The values just outside the range 1 to 2000. Leaving the field with either one loads nothing,
  // and a save is refused with a message at the field.
  for (const char* bad : {"0", "2001"}) {
    SCOPED_TRACE(bad);
    // Both paths are summed, so the check after leaving the field also notices a GET for the other
    // number.
    const int gets = count("GET", kSteps + QStringLiteral("/0")) + count("GET", kSteps + QStringLiteral("/2001"));
    f->stepField()->setText(QString::fromLatin1(bad));
    leaveStepField(f);
    turns(5);
    EXPECT_FALSE(f->loading());
    EXPECT_EQ(count("GET", kSteps + QStringLiteral("/0")) + count("GET", kSteps + QStringLiteral("/2001")), gets);
    // The title is made valid, so the number is the only reason left for the refusal.
    f->titleField()->setText(QStringLiteral("T"));
    const int before = puts();
    press(f->publishButton());
    turns(5);
    EXPECT_EQ(puts(), before) << "nothing sent";
    EXPECT_EQ(f->stepField()->errorText(), QStringLiteral("1 dan 2000 gacha"));
  }

}

// A refused save's messages belong to what was typed then: the step loaded
// next fills the fields with valid values and shows none of them.
TEST_F(StepFormE2E, ALoadedStepShowsNoMessagesFromBefore) {
  struct Row {
    const char* what;
    const char* number;  // typed before the save
    const char* title;
    bool numberRefused;
    qint64 next;         // the step typed and loaded after
  };
  // The first row breaks both fields and then loads step 3. The second keeps the valid number 3
  // and blanks only the title, so its number field must show no message even before step 10 is
  // loaded.
  const Row rows[] = {
      {"both refused", "0", "", true, 3},
      {"the title refused", "3", "  ", false, 10},
  };
  Editor p;
  StepForm* f = p.open(2);
  ASSERT_NE(f, nullptr);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    f->stepField()->setText(QString::fromLatin1(r.number));
    f->titleField()->setText(QString::fromLatin1(r.title));
    const int before = puts();
    press(f->draftButton());
    turns(3);
    // The form refuses by itself, before any request. An ASSERT, since the messages checked next
    // would mean nothing had the save gone through.
    ASSERT_EQ(puts(), before) << "nothing sent";
    EXPECT_EQ(f->stepField()->errorText().has_value(), r.numberRefused);
    ASSERT_EQ(f->titleField()->errorText(), QStringLiteral("Sarlavha bo'sh bo'lmasin"));
    f->stepField()->setText(QString::number(r.next));
    leaveStepField(f);
    // loading() may still be false just before the load begins, so the wait also looks for the new
    // step's id in the draft.
    ASSERT_TRUE(waitUntil([&] { return !f->loading() && f->draft() && f->draft()->stepId == r.next; }));
    turns(3);
    ASSERT_FALSE(f->titleField()->text().trimmed().isEmpty()) << "the loaded step has a title";
    // A message shows in three places: the stored text, the line under the input and the red
    // border. Each must be gone, as clearing one does not prove the others.
    for (const auto& [name, in] : {std::pair<const char*, AppInput*>{"QADAM RAQAMI", f->stepField()},
                                   std::pair<const char*, AppInput*>{"SARLAVHA", f->titleField()}}) {
      SCOPED_TRACE(name);
      EXPECT_EQ(in->errorText(), std::nullopt);
      EXPECT_FALSE(in->errorLine()->isVisible());
      EXPECT_NE(in->borderColor(), QColor::fromRgba(AppColors::danger));
    }
  }
  p.save(QStringLiteral("step_form_loaded_after_refusal_1280"));
}

// A real click on a save button straight after retyping the number: the click
// takes the focus from the field first, and still the typed step is written
// with what is typed; a click elsewhere loads the typed step.
TEST_F(StepFormE2E, ClickAfterRetypingTheNumber) {
  struct Case {
    const char* name;
    bool publish;
    qint64 typed;
  };
  // Each case uses a number of its own because the server's log runs on through the loop. The
  // counts for 42, 43 and, further down, 44 can then be absolute, while the total of PUTs is
  // compared with a value taken before the click.
  for (const Case c : {Case{"Qoralama saqlash", false, 42}, Case{"Chop etish", true, 43}}) {
    SCOPED_TRACE(c.name);
    Editor p;
    StepForm* f = p.open(41);
    ASSERT_NE(f, nullptr);
    f->titleField()->setText(QStringLiteral("Yangi sarlavha"));
    QLineEdit* step = f->stepField()->lineEdit();
    step->setFocus(Qt::OtherFocusReason);
    turns(1);
    step->selectAll();
    QTest::keyClicks(step, QString::number(c.typed));
    const int before = puts();
    AppButton* b = c.publish ? f->publishButton() : f->draftButton();
    // The click below goes to a point in the window, so the button must first be scrolled to where
    // that point really hits it.
    f->findChild<QScrollArea*>()->ensureWidgetVisible(b);
    turns(2);
    // The click is sent to the native window, so Qt finds the widget under the point and moves the
    // focus itself. This gives the order under test: the number field is left first, then the
    // button acts.
    QTest::mouseClick(p.window()->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      b->mapTo(p.window(), b->rect().center()));
    EXPECT_FALSE(step->hasFocus()) << "the click took the focus, as a user's does";
    // The save may not have begun at the first look, so the end of saving alone would not do; the
    // PUT must also be in the log.
    ASSERT_TRUE(waitUntil([&] { return !f->saving() && puts() == before + 1; }));
    turns(5);
    // Checked again after some more turns, to catch a second PUT that comes late.
    EXPECT_EQ(puts(), before + 1);
    EXPECT_EQ(count("PUT", savePath(c.typed)), 1) << "one PUT, to the typed step";
    // Leaving the field would normally load the step, as in StepNumberLoadsWhenLeftNotOnReturn.
    // Here that load would overwrite the title before it was saved, so it must not happen at all.
    EXPECT_EQ(count("GET", stepPath(c.typed)), 0) << "the typed step is not loaded over the edits";
    const QJsonObject body = gServer->lastBody("PUT", savePath(c.typed));
    EXPECT_EQ(body.value("title").toString(), QStringLiteral("Yangi sarlavha"));
    EXPECT_EQ(body.value("isPublished").toBool(), c.publish);
    EXPECT_EQ(f->titleField()->text(), QStringLiteral("Yangi sarlavha")) << "the title is kept";
    EXPECT_FALSE(f->dirty());
    EXPECT_FALSE(f->errorText().has_value());
  }

  // The same click on the title field instead loads the typed step.
  Editor p;
  StepForm* f = p.open(41);
  ASSERT_NE(f, nullptr);
  QLineEdit* step = f->stepField()->lineEdit();
  step->setFocus(Qt::OtherFocusReason);
  turns(1);
  step->selectAll();
  QTest::keyClicks(step, QStringLiteral("44"));
  QLineEdit* title = f->titleField()->lineEdit();
  f->findChild<QScrollArea*>()->ensureWidgetVisible(title);
  turns(2);
  QTest::mouseClick(p.window()->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                    title->mapTo(p.window(), title->rect().center()));
  // The focus leaves the field in the same way, but no save button was hit, so the load goes
  // ahead.
  ASSERT_TRUE(waitUntil([&] { return count("GET", stepPath(44)) == 1 && !f->loading(); }));
  EXPECT_EQ(f->draft()->stepId, 44);
}

TEST_F(StepFormE2E, EditsDuringAHeldSaveStayDirty) {
  Editor p;
  StepForm* f = p.open(2);
  ASSERT_NE(f, nullptr);
  // The delay keeps the call open long enough to type during it, and stays well below the 3000 ms
  // allowed for the wait.
  gServer->fault({{"method", "PUT"}, {"path", savePath(2)}, {"kind", "delay"}, {"delayMs", 800}, {"times", 1}});
  f->titleField()->setText(QStringLiteral("Salom"));
  press(f->draftButton());
  ASSERT_TRUE(f->saving());
  EXPECT_TRUE(f->draftButton()->isDisabled());
  EXPECT_TRUE(f->publishButton()->options().busy);
  EXPECT_TRUE(f->titleField()->lineEdit()->isEnabled()) << "the fields stay editable";
  // The body was fixed when the button was pressed, so the server gets "Salom" and this later
  // title exists only in the form.
  f->titleField()->setText(QStringLiteral("Salomlashish 2"));
  ASSERT_TRUE(waitUntil([&] { return !f->saving(); }, 3000));
  EXPECT_EQ(gServer->lastBody("PUT", savePath(2)).value("title").toString(), QStringLiteral("Salom"));
  EXPECT_EQ(f->successText(), QStringLiteral("Qadam 2 qoralama saqlandi"));
  // After a save the form compares itself with what was sent, not with what is on screen. Taking
  // the current fields as saved would lose the second title without a question.
  EXPECT_TRUE(f->dirty()) << "what was typed during the call is not saved";
  AppBack::request(f);
  EXPECT_TRUE(waitUntil([&] { return p.asking(); }));
  AppModal::dismissTop(p.window());
  turns(5);
}

TEST_F(StepFormE2E, FailedReloadThenSaveWritesTheTypedStep) {
  Editor p;
  StepForm* f = p.open(41);
  ASSERT_NE(f, nullptr);
  // No "times" is given, and the wait below accepts one GET or more, so the test does not depend
  // on how often the form tries.
  gServer->fault({{"method", "GET"}, {"path", stepPath(42)}, {"status", 500}, {"body", QJsonObject{{"message", "x"}}}});
  f->titleField()->setText(QStringLiteral("41 sarlavha"));
  f->stepField()->setText(QStringLiteral("42"));
  leaveStepField(f);
  ASSERT_TRUE(waitUntil([&] { return count("GET", stepPath(42)) >= 1 && !f->loading(); }));
  turns(5);
  ASSERT_TRUE(f->errorText().has_value());
  EXPECT_TRUE(f->errorNotice()->isVisible()) << "the old content stays with the notice";
  // The draft is still that of step 41 while the number field says 42, the state in which the save
  // must choose its target.
  EXPECT_EQ(f->draft()->stepId, 41);
  p.save(QStringLiteral("step_form_reload_failed_1280"));
  // The number typed, not the draft shown, decides which step is written.
  const QJsonObject body = p.saveAndWait(f, true, 42);
  EXPECT_EQ(body.value("title").toString(), QStringLiteral("41 sarlavha"));
  EXPECT_EQ(count("PUT", savePath(41)), 0);
  // A save that succeeds also takes away the notice left by the failed load.
  EXPECT_FALSE(f->errorText().has_value());
}

TEST_F(StepFormE2E, OddAnswersLeaveTheFormUsable) {
  Editor p;
  // A save answer without "stepId".
  StepForm* f = p.open(2);
  ASSERT_NE(f, nullptr);
  // The status is 200, so only the missing field makes this a failure. The form must report an
  // error, show no success and free both buttons for another try.
  gServer->fault({{"method", "PUT"}, {"path", savePath(2)}, {"status", 200}, {"body", QJsonObject{{"ok", true}}}, {"times", 1}});
  press(f->publishButton());
  ASSERT_TRUE(waitUntil([&] { return !f->saving(); }));
  ASSERT_TRUE(f->errorText().has_value());
  EXPECT_FALSE(f->errorText()->isEmpty());
  EXPECT_TRUE(f->errorNotice()->isVisible());
  EXPECT_FALSE(f->successText().has_value());
  EXPECT_FALSE(f->draftButton()->isDisabled());
  EXPECT_FALSE(f->publishButton()->isDisabled());

  // A malformed draft: the error view, then a retry loads the step.
  press(f->backButton());
  gServer->fault({{"method", "GET"}, {"path", stepPath(5)}, {"kind", "malformed"}, {"times", 1}});
  // The form is opened new and has no earlier content to keep, so a failed load shows the full
  // error view. With a draft already on screen the failure gives a notice instead, see
  // FailedReloadThenSaveWritesTheTypedStep.
  f = p.open(5);
  ASSERT_NE(f, nullptr);
  ASSERT_NE(f->errorView(), nullptr);
  EXPECT_TRUE(f->errorView()->isVisible());
  EXPECT_EQ(f->skeleton(), nullptr);
  EXPECT_EQ(f->errorView()->options().title, QStringLiteral("Ma'lumot olinmadi"));
  // An absent message is turned into an empty one, so both cases fail the check.
  EXPECT_FALSE(f->errorView()->options().message.value_or(QString()).isEmpty());
  p.save(QStringLiteral("step_form_error_1280"));
  // A draft without its "stepId" is malformed too.
  gServer->fault({{"method", "GET"}, {"path", stepPath(5)}, {"status", 200}, {"body", QJsonObject{{"step", QJsonObject{}}}}, {"times", 1}});
  press(f->errorView()->button());
  ASSERT_TRUE(waitUntil([&] { return !f->loading(); }));
  turns(3);
  // The first retry met the second bad answer. The view is asked for again instead of keeping the
  // pointer from before the load.
  ASSERT_NE(f->errorView(), nullptr);
  // Both faults were meant for one request each, so this retry gets the server's real answer.
  press(f->errorView()->button());
  ASSERT_TRUE(waitUntil([&] { return !f->loading(); }));
  turns(3);
  EXPECT_EQ(f->errorView(), nullptr);
  ASSERT_TRUE(f->draft().has_value());
  EXPECT_EQ(f->draft()->stepId, 5);
}

TEST_F(StepFormE2E, WhatTheVideoBoxesSend) {
  Editor p;
  // Two videos are given, though the form edits one. 200 seconds must show as 3 and 20, and the
  // second video must not come back in the body.
  answerDraft(7, QJsonObject{{"kind", "LESSON"}, {"title", "Vaqt"},
                             {"videos", QJsonArray{QJsonObject{{"id", "vid-7"}, {"title", "V"}, {"url", "https://v/7"}, {"durationSec", 200}},
                                                   QJsonObject{{"id", "vid-8"}, {"url", "https://v/8"}}}}});
  StepForm* f = p.open(7);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->minutesField()->text(), QStringLiteral("3"));
  EXPECT_EQ(f->secondsField()->text(), QStringLiteral("20"));
  struct Row {
    const char* name;
    const char* title;
    const char* link;
    const char* minutes;
    const char* seconds;
    int videos;
    std::optional<int> duration;
  };
  // The length is minutes * 60 + seconds: 1 and 75 give 135, and "abc" and 30 give 30. A total of
  // 0 leaves the key out instead of sending 0, and a video whose title and link are both blank is
  // dropped even with a length of 3:20.
  const Row rows[] = {
      {"200 s back as it came", "V", "https://v/7", "3", "20", 1, 200},
      {"seconds beyond 59 count", "V", "https://v/7", "1", "75", 1, 135},
      {"0 and 0: no duration", "", "https://v/7", "0", "0", 1, std::nullopt},
      {"empty boxes: no duration", "", "https://v/7", "", "", 1, std::nullopt},
      {"a word counts 0", "V", "", "abc", "30", 1, 30},
      {"no title, no link: no video", "  ", " ", "3", "20", 0, std::nullopt},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Each row sets all four boxes, so no value is left over from the row before.
    f->videoTitleField()->setText(QString::fromUtf8(r.title));
    f->linkField()->setText(QString::fromUtf8(r.link));
    f->minutesField()->setText(QString::fromUtf8(r.minutes));
    f->secondsField()->setText(QString::fromUtf8(r.seconds));
    const QJsonObject body = p.saveAndWait(f, false, 7);
    const QJsonArray videos = body.value("videos").toArray();
    ASSERT_EQ(videos.size(), r.videos) << "only the first video is sent";
    // With no video there is no first entry to look into.
    if (!r.videos) continue;
    const QJsonObject v = videos[0].toObject();
    EXPECT_EQ(v.value("id").toString(), QStringLiteral("vid-7"));
    // toInt() gives 0 for a missing key as well, so whether the key is there is checked apart from
    // its value.
    EXPECT_EQ(v.contains("durationSec"), r.duration.has_value());
    if (r.duration) {
      EXPECT_EQ(v.value("durationSec").toInt(), *r.duration);
    }
  }
}

TEST_F(StepFormE2E, KindDecidesTheLongText) {
  Editor p;
  // A lesson that still carries a development text. The form must hold on to it while it is
  // hidden, so that a change of kind can bring it back.
  answerDraft(8, QJsonObject{{"kind", "LESSON"}, {"title", "Dars"}, {"developmentText", "Yashirin matn"}});
  StepForm* f = p.open(8);
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(f->longTextField()->isVisible());
  EXPECT_EQ(f->longTextArea()->text(), QStringLiteral("Yashirin matn"));
  QJsonObject body = p.saveAndWait(f, false, 8);
  EXPECT_FALSE(body.contains("developmentText")) << "hidden while LESSON: not sent";
  EXPECT_FALSE(body.contains("monologueText"));
  // The second pill is DEVELOPMENT. Nothing is typed here: the change of kind alone shows the
  // field and makes the form dirty after the save.
  tapPill(f->kindPills()->pills().at(1));
  EXPECT_EQ(f->kind(), QStringLiteral("DEVELOPMENT"));
  EXPECT_TRUE(f->longTextField()->isVisible());
  EXPECT_EQ(f->longTextField()->label()->text()->text(), QStringLiteral("SHAXSIY RIVOJLANISH MATNI"));
  EXPECT_TRUE(f->dirty()) << "the kind is in the snapshot";
  body = p.saveAndWait(f, false, 8);
  EXPECT_EQ(body.value("kind").toString(), QStringLiteral("DEVELOPMENT"));
  // The text loaded while hidden is sent now that its field is shown, without having been touched.
  EXPECT_EQ(body.value("developmentText").toString(), QStringLiteral("Yashirin matn"));
  EXPECT_FALSE(body.contains("monologueText"));
}

TEST_F(StepFormE2E, VocabularyHeadingAddAndRemove) {
  Editor p;
  StepForm* f = p.open(41);
  ASSERT_NE(f, nullptr);
  // Step 41 has no vocabulary, so the card starts with its empty state and the counts below begin
  // at zero.
  StateView* empty = f->vocabCard()->findChild<StateView*>();
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->options().title, QStringLiteral("Lug'at bo'sh"));
  struct Add {
    int kind;  // pill index: Harf, So'z, Ibora
    const char* en;
    const char* uz;
  };
  for (const Add& a : {Add{0, "B", "B"}, Add{1, "cat", "mushuk"}, Add{1, "dog", "it"}, Add{2, "good night", "xayrli tun"}}) {
    // The kind is chosen before the button is pressed, since a new row takes the kind selected at
    // that moment.
    tapPill(f->vocabKindPills()->pills().at(size_t(a.kind)));
    f->vocabEnField()->setText(QString::fromUtf8(a.en));
    f->vocabUzField()->setText(QString::fromUtf8(a.uz));
    press(f->addVocabButton());
  }
  ASSERT_EQ(f->vocabulary().size(), 4);
  EXPECT_EQ(f->vocabKind(), QStringLiteral("PHRASE")) << "the kind stays after adding";
  turns(5);
  const QString heading = QStringLiteral("Lug'at — 4 birlik · 9 savol");
  // The same string is expected from the rule and on the screen, so neither the text nor its
  // display can change unnoticed.
  EXPECT_EQ(step_form_rules::vocabHeading(f->vocabulary()), heading);
  EXPECT_TRUE(p.texts().contains(heading)) << "the TableCard's title at this width";

  // An empty Uzbek input adds nothing and says nothing.
  f->vocabEnField()->setText(QStringLiteral("sun"));
  // Only spaces, which count as empty. The English word stays in its input, so the user can still
  // complete the pair.
  f->vocabUzField()->setText(QStringLiteral("  "));
  press(f->addVocabButton());
  EXPECT_EQ(f->vocabulary().size(), 4);
  EXPECT_FALSE(f->errorText().has_value());
  EXPECT_EQ(f->vocabEnField()->text(), QStringLiteral("sun"));
  p.save(QStringLiteral("step_form_vocab_1280"));
  // Takes the scrolled widget itself, so the picture holds the whole form and not just the part in
  // view.
  saveShot(f->scrollArea()->widget(), QStringLiteral("step_form_whole_1280"));

  // The button's name carries the row's index counted from 0, so "remove:1" takes out "cat", the
  // second row, and "dog" moves up to index 1.
  AppButton* remove = f->vocabCard()->findChild<AppButton*>(QStringLiteral("remove:1"));
  ASSERT_NE(remove, nullptr);
  press(remove);
  turns(3);
  ASSERT_EQ(f->vocabulary().size(), 3);
  EXPECT_EQ(f->vocabulary()[1].en, QStringLiteral("dog"));
}

// Needs no server and no window, so it is a plain TEST on the rule function.
TEST(StepFormRules, FieldGridColumns) {
  struct Row {
    double scale;
    double width;
    int columns;
  };
  // The pairs lie on both sides of each limit. At scale 1.0 two columns start at 500 and three at
  // 760; at 1.3 the limits grow with the text, to 500 * 1.3 = 650 and 760 * 1.3 = 988.
  for (const Row& r : {Row{1.0, 499, 1}, Row{1.0, 500, 2}, Row{1.0, 759, 2}, Row{1.0, 760, 3}, Row{1.3, 649, 1},
                       Row{1.3, 650, 2}, Row{1.3, 987, 2}, Row{1.3, 988, 3}}) {
    AppContextData ctx;
    ctx.textScale = r.scale;
    // The window's size stays the same in every row, so the differing results come from the text
    // scale and the width passed in.
    ctx.windowSize = QSizeF(1280, 800);
    EXPECT_EQ(step_form_rules::fieldColumns(ctx, r.width), r.columns) << r.scale << " at " << r.width;
  }
}

TEST_F(StepFormE2E, NarrowWindowAndGrid) {
  Editor p(QSize(480, 900));
  StepForm* f = p.open(1);
  ASSERT_NE(f, nullptr);
  // Either sign will do: the button's expand option, or a real width above 300 in the 480 wide
  // window.
  EXPECT_TRUE(f->backButton()->options().expand || f->backButton()->width() > 300) << "full width when compact";
  EXPECT_EQ(f->stepGrid()->columnsAt(f->stepGrid()->width()), 1);
  p.save(QStringLiteral("step_form_480"));
  f->scrollArea()->ensureWidgetVisible(f->vocabCard());
  turns(5);
  EXPECT_NE(f->vocabCard()->findChild<QWidget*>(QStringLiteral("vocabSplit")), nullptr) << "split when compact";
  p.save(QStringLiteral("step_form_480_vocab"));
  f->scrollArea()->ensureWidgetVisible(f->publishButton());
  turns(5);
  p.save(QStringLiteral("step_form_480_save"));
  saveShot(f->scrollArea()->widget(), QStringLiteral("step_form_whole_480"));
  // Saved from down here with an empty title: nothing is sent, and the
  // field with its message comes into view.
  {
    // Kept so that the title can be put back once the refusal has been checked.
    const QString title = f->titleField()->text();
    f->titleField()->setText(QString());
    // This local number hides the puts() function above within the block; it counts the saves of
    // step 1 only.
    const int puts = count("PUT", savePath(1));
    press(f->draftButton());
    turns(5);
    EXPECT_EQ(count("PUT", savePath(1)), puts);
    EXPECT_EQ(f->titleField()->errorText(), std::optional<QString>("Sarlavha bo'sh bo'lmasin"));
    QWidget* view = f->scrollArea()->viewport();
    // The field's rectangle in the viewport's own coordinates. The viewport must contain all of
    // it, so a field scrolled halfway into view fails.
    const QRect field(f->titleField()->mapTo(view, QPoint()), f->titleField()->size());
    EXPECT_TRUE(view->rect().contains(field)) << "the title field is on screen";
    f->titleField()->setText(title);
  }
  // Wide: three fields in one row.
  p.resize(1280, 860);
  turns(10);
  // The parents of the two inputs are compared in the form's coordinates; an equal y means they
  // stand in the same row.
  QWidget* a = f->stepField()->parentWidget();
  QWidget* b = f->titleField()->parentWidget();
  EXPECT_EQ(a->mapTo(f, QPoint()).y(), b->mapTo(f, QPoint()).y());
  EXPECT_EQ(f->stepGrid()->columnsAt(f->stepGrid()->width()), 3);

  // The vocabulary's controls follow the card through each change of layout,
  // a step without vocabulary too: narrowed again, then wide once more.
  StepForm* empty = p.open(4);
  ASSERT_NE(empty, nullptr);
  // The widths alternate so that the layout is switched in both directions, and into the narrow
  // one twice. Controls that moved only once would be missing from a later card.
  for (const auto& [width, holder] : {std::pair{1280, "vocabTableCard"}, std::pair{600, "vocabSplit"},
                                      std::pair{1280, "vocabTableCard"}, std::pair{600, "vocabSplit"}}) {
    SCOPED_TRACE(width);
    p.resize(width, 860);
    turns(10);
    empty->scrollArea()->ensureWidgetVisible(empty->vocabCard());
    turns(10);
    auto* shown = empty->vocabCard()->findChild<QWidget*>(QString::fromLatin1(holder));
    ASSERT_NE(shown, nullptr);
    // Finding the holder is not enough, since it could be there without its controls. The one add
    // button must sit inside whichever holder the width calls for.
    EXPECT_TRUE(shown->isAncestorOf(empty->addVocabButton())) << "the controls sit in the card shown";
    // isVisibleTo asks whether the button or a parent below the window is hidden; it says nothing
    // about the scroll position, which is set above.
    EXPECT_TRUE(empty->addVocabButton()->isVisibleTo(p.window())) << "\"Qo'shish\" is on screen";
    EXPECT_TRUE(empty->vocabEnField()->isVisibleTo(p.window()));
  }
  p.save(QStringLiteral("step_form_600_empty_vocab"));
}

// Run under ASan/UBSan: the form goes while its calls are held.
TEST_F(StepFormE2E, FormGoesDuringHeldCalls) {
  Editor p;
  const int sections = int(p.desk()->panel()->tiles().size());
  // The section after the content one, wrapping round to the first if content is the last, so the
  // index stays valid however many sections the desk has.
  const int other = (p.contentIndex + 1) % sections;
  // The section switched during a load.
  gServer->fault({{"method", "GET"}, {"path", stepPath(1)}, {"kind", "delay"}, {"delayMs", 60000}, {"times", 1}});
  // Opened directly and not through open(), which would wait for a load that is being held.
  p.content()->openForm(1);
  turns(3);
  ASSERT_NE(p.form(), nullptr);
  EXPECT_TRUE(p.form()->loading());
  // From here until the content section is selected again, p.form() and p.content() must not be
  // called: both would bring the section back and undo the switch.
  p.desk()->select(other);
  turns(5);
  // The server must have the request before the release below, or there would be no held call to
  // let go.
  ASSERT_TRUE(waitUntil([&] { return count("GET", stepPath(1)) == 1; }));
  gServer->control("POST", "/faults/release");
  // Real time for the answer to cross the socket, then turns to deliver it, now that the form's
  // section has been left.
  QTest::qWait(100);
  turns(10);

  // ... and during a held save.
  p.desk()->select(p.contentIndex);
  turns(5);
  StepForm* f = p.open(2);
  ASSERT_NE(f, nullptr);
  gServer->fault({{"method", "PUT"}, {"path", savePath(2)}, {"kind", "delay"}, {"delayMs", 60000}, {"times", 1}});
  press(f->publishButton());
  // The save must be running when the section is switched, or the case would not be tested.
  ASSERT_TRUE(f->saving());
  // Busy, each button is as wide as its spinner and whole label.
  turns(5);
  // Each button must be at least as wide as its size hint, so that the label is not cut while the
  // spinner is shown.
  for (AppButton* b : {f->draftButton(), f->publishButton()})
    EXPECT_GE(b->width(), b->sizeHint().width()) << b->options().label.toStdString();
  p.desk()->select(other);
  turns(5);
  gServer->control("POST", "/faults/release");
  QTest::qWait(100);
  turns(10);
  // Leaving the section neither drops the save nor sends it a second time.
  EXPECT_EQ(count("PUT", savePath(2)), 1);

  // "Kontentga qaytish" during a held save: the list reloads when it ends.
  p.desk()->select(p.contentIndex);
  turns(5);
  f = p.open(2);
  ASSERT_NE(f, nullptr);
  // A short delay that ends by itself, so no release is needed here: the button is pressed within
  // these 400 ms.
  gServer->fault({{"method", "PUT"}, {"path", savePath(2)}, {"kind", "delay"}, {"delayMs", 400}, {"times", 1}});
  press(f->draftButton());
  ASSERT_TRUE(f->saving());
  // Taken before the form is closed, so the growth awaited below can only come from what follows.
  const int summaries = count("GET", kSummary);
  press(f->backButton());
  // The form closes at once, without waiting for the call or asking about it.
  EXPECT_FALSE(p.content()->openStep().has_value());
  // The reload must still happen although the form that started the save is closed; otherwise the
  // list would go on showing the step as it was before.
  EXPECT_TRUE(waitUntil([&] { return count("GET", kSummary) > summaries; }, 3000)) << "the saved step shows in the list";
  turns(10);
}
