// The super admin's desk and its branches section end to end: the real
// program in process (ZarvekApp in a provider scope, the real ApiClient aimed
// at the local zarvek-server), signed in as the demo super admin; the
// server's request log and its faults are the truth of what was sent.
#include <QtCore/QJsonArray>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

#include "await_task.h"
#include "core/admin_providers.h"
#include "core/org_providers.h"
#include "local_server.h"
#include "server_suite.h"
#include "program_harness.h"
#include "screens/branch_admin/desk_parts.h"
#include "screens/super_admin/admin_shared.h"
#include "screens/super_admin/branches_section.h"
#include "screens/super_admin/questions_section.h"
#include "screens/super_admin/super_admin_screen.h"
#include "widgets/app_button.h"
#include "widgets/app_dialog.h"
#include "widgets/app_switch.h"
#include "widgets/create_form.h"
#include "widgets/data_table.h"
#include "widgets/desk_shell.h"
#include "widgets/form_fields.h"
#include "widgets/lazy_list.h"
#include "widgets/nav_chrome.h"
#include "widgets/page_states.h"
#include "widgets/panels.h"

namespace {

// Borrowed from the suite in SetUp and not owned here. The helpers below and Program dereference
// it, so they may run only inside a SuperAdminDesk test.
LocalServer* gServer = nullptr;
const QString kBranches = QStringLiteral("/branches");
const QString kSummary = QStringLiteral("/content/summary");
const QString kQuestions = QStringLiteral("/content/questions");
// The values are positions: open() passes them to the desk's select() and badge() uses them as
// tile indexes. They must follow the order of the side panel.
enum Section { overview = 0, content = 1, quality = 2, finance = 3, branches = 4, bank = 5 };

int count(const QString& method, const QString& path) { return int(gServer->logOf(method, path).size()); }
// Delays a single matching request, so a later one to the same path is answered at once.
void hold(const QString& method, const QString& path, int ms) {
  gServer->fault({{"method", method}, {"path", path}, {"kind", "delay"}, {"delayMs", ms}, {"times", 1}});
}
// Fails GET requests only, so saving to the same path still works. The tests pass 1 to break one
// load and -1 where the failure has to last through a whole program start.
void fail(const QString& path, int status, int times) {
  gServer->fault({{"method", "GET"}, {"path", path}, {"status", status},
                  {"body", QJsonObject{{"statusCode", status}, {"message", "Ichki xato"}}}, {"times", times}});
}

// Starts the program, signs in and waits for the desk. The loads behind the badges may start
// during construction, so a fault meant for a first load has to be set before a Program is made.
// The constructor uses EXPECT because fatal assertions do not work in constructors; open() and
// badge() rely on that wait having succeeded.
struct Program : ProgramHarness {
  explicit Program(QSize size) : ProgramHarness(*gServer, size) {
    signIn(QStringLiteral("900000001"), QStringLiteral("super123"), QStringLiteral("/super-admin"));
    EXPECT_TRUE(waitUntil([&] { return screen() != nullptr; })) << "the super admin desk never came";
    turns(10);
  }
  SuperAdminScreen* screen() { return pageAs<SuperAdminScreen>(); }
  DeskShell* desk() { return screen() ? screen()->desk() : nullptr; }
  template <class S>
  S* open(Section s) {
    // A section that is already current is not selected again, so a test can call this repeatedly
    // and go on with the same page.
    if (desk()->current() != int(s)) {
      desk()->select(int(s));
      turns(10);
    }
    // The body can be the wanted section itself or a wrapper around it, so the cast is tried
    // before the search among its children. The result is null when neither fits.
    QWidget* b = desk()->currentBody();
    if (auto* w = qobject_cast<S*>(b)) return w;
    return b ? b->findChild<S*>() : nullptr;
  }
  BranchesSection* branchesSection() { return open<BranchesSection>(branches); }
  AppModalOverlay* modal() { return AppModal::top(window.get()); }
  EditBranchDialog* dialog() { return modal() ? modal()->findChild<EditBranchDialog*>() : nullptr; }
  // No value means that the tile has no badge, which is different from a badge reading "0". The
  // tests depend on that difference.
  std::optional<QString> badge(Section s) { return desk()->panel()->tiles().at(size_t(s))->item().badge; }
  template <class T>
  bool settled(const state::FutureProvider<T>& p) {
    // A value or an error is not enough by itself: a provider that is loading again can still hold
    // its earlier result. Only a result with no load running counts as settled.
    const state::AsyncValue<T> v = container().read(p);
    return (v.hasValue() || v.hasError()) && !v.isLoading();
  }
  QList<BranchRow> branchList() {
    // The pointer from valueOrNull() looks into this local value, so the rows are returned as a
    // list of their own. A list that has no value yet looks the same as an empty one; wait for
    // settled() before trusting the size.
    const state::AsyncValue<QList<BranchRow>> v = container().read(branchListProvider);
    const QList<BranchRow>* list = v.valueOrNull();
    return list ? *list : QList<BranchRow>{};
  }
  // Also gives no value while the list is still loading, so it can be polled in waitUntil. Test
  // the result before reading through it.
  std::optional<BranchRow> listed(const QString& id) {
    for (const BranchRow& b : branchList())
      if (b.id == id) return b;
    return std::nullopt;
  }
};

// The first visible widget named `name` in the list, scrolled into being.
template <class W = QWidget>
W* inList(LazyListView* list, const QString& name) {
  // Each entry is shown and laid out before the search, since its widgets may not exist earlier.
  // This moves the list: it stays at the entry where the widget was found, or at the last entry
  // when nothing matched.
  for (int i = 0; i < list->entryCount(); ++i) {
    list->showEntry(i);
    list->layoutNow();
    for (W* w : list->findChildren<W*>(name))
      if (w->isVisible()) return w;
  }
  return nullptr;
}

// The table row (or card) that holds a widget.
const AppDataRow* rowOf(QWidget* w) {
  // The walk starts at the widget itself and goes up through its parents. The returned row belongs
  // to the row view, so it must not be kept across a rebuild of the table.
  for (; w; w = w->parentWidget())
    if (auto* r = qobject_cast<DataTableRowView*>(w)) return &r->row();
  return nullptr;
}

// Replaces the whole text in one step instead of sending keys, so earlier content needs no
// clearing.
void type(AppInput* f, const QString& text) { f->setText(text); }

class SuperAdminDesk : public ServerSuite {
 protected:
  void SetUp() override {
    gServer = &server();
    // The server's data and faults carry over between tests unless reset. The expected numbers
    // build on its starting data: two branches, and badge counts of 3 and 2.
    gServer->reset();
  }
};

// A closed branch with a real fraction in its fee, made through the routes.
BranchRow closedBranch(Program& p) {
  auto repo = p.container().read(orgRepositoryProvider);
  NewBranch nb;
  nb.name = QStringLiteral("Sergeli filiali");
  nb.district = QStringLiteral("Sergeli");
  nb.monthlyFee = QStringLiteral("450000.50");
  const BranchRow made = awaitTask(repo->createBranch(nb));
  // The branch is made first and closed with a second request. Name, district and fee are copied
  // from the server's answer, so that closing it is the only intended change.
  BranchChange ch;
  ch.name = made.name;
  ch.district = made.district;
  ch.monthlyFee = made.monthlyFee;
  ch.isActive = false;
  return awaitTask(repo->updateBranch(made.id, ch));
}

}  // namespace

// ---------------------------------------------------------------- desk

TEST_F(SuperAdminDesk, SixSectionsInOrderWithTheirBadges) {
  Program p(QSize(1280, 860));
  // Both counts come from requests, so the tiles are compared only after both badges have arrived.
  // The other four sections must have none.
  ASSERT_TRUE(waitUntil([&] { return p.badge(content) && p.badge(bank); }));
  struct Row {
    const char* label;
    char16_t icon;
    std::optional<QString> badge;
  };
  const Row rows[] = {
      {"Umumiy ko'rinish", 0xf092, std::nullopt},      {"Kontent · qadamlar", 0xea19, QStringLiteral("3")},
      {"Teacher sifat nazorati", 0xef76, std::nullopt}, {"Moliya", 0xe84f, std::nullopt},
      {"Filiallar ochish", 0xe729, std::nullopt},       {"Exam savollari bazasi", 0xf04c, QStringLiteral("2")},
  };
  const auto& tiles = p.desk()->panel()->tiles();
  ASSERT_EQ(tiles.size(), std::size(rows));
  for (size_t i = 0; i < tiles.size(); ++i) {
    const SideNavItem& it = tiles[i]->item();
    EXPECT_EQ(it.label, QString::fromUtf8(rows[i].label)) << i;
    // Compared as int so that a mismatch prints the icon's code as a number.
    EXPECT_EQ(int(it.icon), int(rows[i].icon)) << rows[i].label;
    EXPECT_EQ(it.badge, rows[i].badge) << rows[i].label;
    EXPECT_EQ(it.badgeTone, SideNavBadgeTone::accent) << rows[i].label;
  }
  EXPECT_EQ(p.desk()->header()->title()->text(), QStringLiteral("Umumiy ko'rinish"));
  p.save(QStringLiteral("super_desk_1280"));

  // Publishing draft step 3 raises the content badge.
  auto admin = p.container().read(adminRepositoryProvider);
  const StepDraft draft = awaitTask(admin->step(3));
  // The save carries the whole step, so the draft's own content is copied over and only the
  // published flag is meant to change. A draft without a title gets one here.
  StepSave save;
  save.stepId = 3;
  save.kind = draft.kind;
  save.title = draft.title.isEmpty() ? QStringLiteral("Qadam 3") : draft.title;
  save.instruction = draft.instruction;
  save.isPublished = true;
  save.vocabulary = draft.vocabulary;
  save.videos = draft.videos;
  awaitTask(admin->saveStep(save));
  // The step was saved through the repository and not through a page, so the test itself has to
  // ask for a new summary. The badge then goes from 3 to 4.
  p.container().invalidate(contentSummaryProvider);
  EXPECT_TRUE(waitUntil([&] { return p.badge(content) == QStringLiteral("4"); })) << p.badge(content).value_or("none").toStdString();

  // A manual question added in the bank raises its badge, from any section.
  QuestionsSection* q = p.open<QuestionsSection>(bank);
  ASSERT_NE(q, nullptr);
  ASSERT_TRUE(waitUntil([&] { return p.settled(questionPageProvider); }));
  type(q->stepField(), QStringLiteral("40"));
  type(q->promptField(), QStringLiteral("«forty» — o'zbekchasi?"));
  type(q->answerField(), QStringLiteral("qirq"));
  // Unlike the step above, this goes through the section's own form, and the test invalidates
  // nothing: the badge has to go from 2 to 3 by itself.
  q->add();
  EXPECT_TRUE(waitUntil([&] { return p.badge(bank) == QStringLiteral("3"); }));
  EXPECT_EQ(count("POST", kQuestions), 1);

  // A section left and opened again is built anew.
  QPointer<QuestionsSection> old(q);
  p.open<BranchesSection>(branches);
  QuestionsSection* again = p.open<QuestionsSection>(bank);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // it goes after the switching turn
  // The QPointer turns null only when the old widget is really destroyed. Comparing addresses
  // would prove less, because a new section could be placed at the old address.
  EXPECT_TRUE(old.isNull());
  EXPECT_NE(again, nullptr);
}

TEST_F(SuperAdminDesk, BadgesKeepTheirLastCountAndNeverShowAFailure) {
  {
    // A 500 on reload keeps the badge.
    Program p(QSize(1280, 860));
    ASSERT_TRUE(waitUntil([&] { return p.badge(content) && p.badge(bank); }));
    // Set after the first load has filled the badges, so it is the reload that fails.
    fail(kSummary, 500, 1);
    fail(kQuestions, 500, 1);
    p.container().invalidate(contentSummaryProvider);
    p.container().invalidate(questionPageProvider);
    // Waiting for hasError() as well as settled() makes sure the failed reload has ended and that
    // the earlier successful state is not mistaken for it.
    ASSERT_TRUE(waitUntil([&] {
      return p.settled(contentSummaryProvider) && p.container().read(contentSummaryProvider).hasError() &&
             p.settled(questionPageProvider) && p.container().read(questionPageProvider).hasError();
    }));
    // Gives the panel time to react to the error; without these turns the old badge could be read
    // before a wrong update reached it.
    turns(5);
    EXPECT_EQ(p.badge(content), QStringLiteral("3"));
    EXPECT_EQ(p.badge(bank), QStringLiteral("2"));
  }
  gServer->reset();
  {
    // A failed first load shows no badge, and no error either.
    fail(kSummary, 500, -1);
    // These faults are set before the Program exists and are not limited to one request, so no
    // load can fill a badge during sign-in.
    fail(kQuestions, 500, -1);
    Program p(QSize(1280, 860));
    ASSERT_TRUE(waitUntil([&] { return p.settled(contentSummaryProvider) && p.settled(questionPageProvider); }));
    turns(5);
    EXPECT_TRUE(p.container().read(contentSummaryProvider).hasError());
    EXPECT_EQ(p.badge(content), std::nullopt);
    EXPECT_EQ(p.badge(bank), std::nullopt);
    EXPECT_EQ(findVisible<StateView>(p.desk()->panel()), nullptr);
  }
  gServer->reset();
  {
    // An answer without counts reads as 0, and 0 is shown.
    gServer->fault({{"method", "GET"}, {"path", kSummary}, {"status", 200}, {"body", QJsonObject{}}, {"times", -1}});
    gServer->fault({{"method", "GET"}, {"path", kQuestions}, {"status", 200}, {"body", QJsonObject{}}, {"times", -1}});
    Program p(QSize(1280, 860));
    EXPECT_TRUE(waitUntil([&] { return p.badge(content) && p.badge(bank); }));
    EXPECT_EQ(p.badge(content), QStringLiteral("0"));
    EXPECT_EQ(p.badge(bank), QStringLiteral("0"));
  }
}

// ---------------------------------------------------------------- branches

TEST_F(SuperAdminDesk, CreatingSendsTheCleanedFeeAndNoEmptyRegion) {
  Program p(QSize(1280, 860));
  BranchesSection* s = p.branchesSection();
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(waitUntil([&] { return p.settled(branchListProvider); }));
  EXPECT_EQ(s->feeField()->text(), QStringLiteral("500000"));
  // The list has already been loaded once, so the reload is recognised by a count above this one
  // and not by the mere presence of a GET.
  const int gets = count("GET", kBranches);
  type(s->nameField(), QStringLiteral("Olmazor filiali"));
  type(s->districtField(), QStringLiteral("Olmazor"));
  type(s->feeField(), QStringLiteral("500 000"));
  s->submit();
  // No event turn runs between submit() and these checks, so the form has to become busy inside
  // the call. That leaves no moment in which a second submit could start from an enabled form.
  EXPECT_TRUE(s->busy());
  EXPECT_FALSE(s->nameField()->lineEdit()->isEnabled()) << "a busy form is disabled";
  EXPECT_TRUE(s->submitButton()->options().busy);
  ASSERT_TRUE(waitUntil([&] { return !s->busy(); }));
  const QJsonObject body = gServer->lastBody("POST", kBranches);
  EXPECT_EQ(body.value("monthlyFee").toString(), QStringLiteral("500000"));
  EXPECT_EQ(body.value("name").toString(), QStringLiteral("Olmazor filiali"));
  // The key must be absent altogether. Saving from the edit dialog differs: there an empty region
  // is sent as empty text.
  EXPECT_FALSE(body.contains("region"));
  EXPECT_EQ(s->successText(), QStringLiteral("Olmazor filiali ochildi"));
  EXPECT_EQ(s->notices()->createdBox()->text(), QStringLiteral("Olmazor filiali ochildi"));
  EXPECT_TRUE(s->notices()->createdBox()->isVisible());
  // After a success the fee goes back to its default while name and district become empty.
  EXPECT_EQ(s->feeField()->text(), QStringLiteral("500000"));
  EXPECT_EQ(s->nameField()->text(), QString());
  EXPECT_EQ(s->districtField()->text(), QString());
  // Both parts are needed: the GET can be logged before its answer has been read, and the provider
  // can still look settled before the reload starts.
  ASSERT_TRUE(waitUntil([&] { return count("GET", kBranches) > gets && p.settled(branchListProvider); }));
  const QList<BranchRow> list = p.branchList();
  ASSERT_EQ(list.size(), 3);
  EXPECT_EQ(list.back().name, QStringLiteral("Olmazor filiali"));
  turns(10);
  AppText* total = inList<AppText>(s->list(), QStringLiteral("branchTotal"));
  ASSERT_NE(total, nullptr);
  EXPECT_EQ(total->text(), QStringLiteral("3 ta"));
  EXPECT_NE(inList(s->list(), QStringLiteral("branch:") + list.back().id), nullptr);

  // The success notice closes with its button.
  click(s->notices()->createdBox()->closeButton());
  EXPECT_EQ(s->successText(), std::nullopt);
}

TEST_F(SuperAdminDesk, CreateChecksTheFormOnSubmit) {
  Program p(QSize(1280, 860));
  BranchesSection* s = p.branchesSection();
  ASSERT_NE(s, nullptr);
  struct Row {
    const char* what;
    const char* name;
    const char* fee;
    std::optional<QString> nameError;
    std::optional<QString> feeError;
    std::optional<QString> sentFee;  // none: nothing is sent
  };
  const QString noName = QStringLiteral("Filial nomini kiriting");
  const QString noFee = QStringLiteral("Oylik to'lovni kiriting");
  const Row rows[] = {
      {"one letter", "a", "500000", noName, std::nullopt, std::nullopt},
      {"one letter in blanks", " a ", "500000", noName, std::nullopt, std::nullopt},
      {"two letters", "ab", "500000", std::nullopt, std::nullopt, QStringLiteral("500000")},
      {"letters only", "Yakkasaroy", "abc", std::nullopt, noFee, std::nullopt},
      {"a digit among letters", "Yakkasaroy", "5abc", std::nullopt, std::nullopt, QStringLiteral("5")},
  };
  // Each row types all three fields again, because an accepted row clears the form and a refused
  // one keeps it. The expected errors cover both fields, so a message left over from an earlier
  // row fails too. " a " counts as one letter, and "5abc" is sent as "5".
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    gServer->clearLog();
    type(s->nameField(), QString::fromUtf8(r.name));
    type(s->districtField(), QStringLiteral("Markaz"));
    type(s->feeField(), QString::fromUtf8(r.fee));
    s->submit();
    ASSERT_TRUE(waitUntil([&] { return !s->busy(); }));
    // Lets a request that should not have been made reach the log before the count is read.
    turns(3);
    EXPECT_EQ(s->nameField()->errorText(), r.nameError);
    EXPECT_EQ(s->feeField()->errorText(), r.feeError);
    EXPECT_EQ(s->districtField()->errorText(), std::nullopt);
    if (r.sentFee) {
      ASSERT_EQ(count("POST", kBranches), 1);
      EXPECT_EQ(gServer->lastBody("POST", kBranches).value("monthlyFee").toString(), *r.sentFee);
    } else {
      EXPECT_EQ(count("POST", kBranches), 0) << "a failed check sends nothing";
      EXPECT_EQ(s->nameField()->text(), QString::fromUtf8(r.name)) << "and keeps the typing";
    }
  }
  // A district of one letter fails too.
  type(s->nameField(), QStringLiteral("Bektemir"));
  type(s->districtField(), QStringLiteral("B"));
  // The last row above was accepted, so the fee is back at its default. With a valid name typed
  // in, the district is the only thing left to refuse.
  s->submit();
  turns(3);
  EXPECT_EQ(s->districtField()->errorText(), QStringLiteral("Tumanni kiriting"));

  // The server's refusal shows in the error notice and the typing stays; a
  // success status without a readable branch is a branch made: a success
  // notice says its answer was incomplete, and the form is cleared; busy
  // clears after both.
  struct Failure {
    const char* what;
    QJsonObject fault;
    QString shown;
    bool created;
  };
  const Failure failures[] = {
      {"refused", {{"status", 409}, {"body", QJsonObject{{"statusCode", 409}, {"message", "Bunday filial bor"}}}},
       QStringLiteral("Bunday filial bor"), false},
      {"no id in the answer", {{"status", 201}, {"body", QJsonObject{{"name", "x"}}}},
       QStringLiteral("Saqlandi, lekin server javobi to'liq kelmadi — ro'yxatni tekshiring"), true},
  };
  // Only the district is typed in the loop. The name "Bektemir" is still there from the refused
  // check above, and the first case keeps it for the second. The case that clears the form must
  // therefore stay last.
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.what);
    QJsonObject fault = f.fault;
    fault.insert("method", "POST");
    fault.insert("path", kBranches);
    fault.insert("times", 1);
    gServer->fault(fault);
    type(s->districtField(), QStringLiteral("Bektemir"));
    s->submit();
    // Waits for the notice as well as for the end of the busy state, since the text is compared
    // right after.
    ASSERT_TRUE(waitUntil([&] { return !s->busy() && (f.created ? s->successText() : s->errorText()); }));
    EXPECT_EQ(f.created ? s->successText() : s->errorText(), f.shown);
    EXPECT_EQ((f.created ? s->notices()->createdBox() : s->notices()->errorBox())->text(), f.shown);
    EXPECT_TRUE(s->nameField()->lineEdit()->isEnabled());
    EXPECT_EQ(s->nameField()->text(), f.created ? QString() : QStringLiteral("Bektemir"));
  }
}

TEST_F(SuperAdminDesk, TheDialogOpensFeesSavesAllFiveKeysAndCancelSendsNothing) {
  Program p(QSize(1280, 860));
  const BranchRow closed = closedBranch(p);
  BranchesSection* s = p.branchesSection();
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(waitUntil([&] { return p.listed(closed.id).has_value(); }));
  turns(10);

  // Returns null when the branch has no visible cell or no edit dialog came up. Any earlier dialog
  // has to be closed first, because dialog() looks into the topmost modal.
  auto openFor = [&](const QString& id) -> EditBranchDialog* {
    QWidget* cell = inList(s->list(), QStringLiteral("branch:") + id);
    if (!cell) return nullptr;
    click(cell);
    turns(10);
    return p.dialog();
  };

  // The demo branch: "450000.00" opens as "450000"; cancel after typing sends nothing.
  EditBranchDialog* d = openFor(QStringLiteral("b-chilonzor"));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->feeField()->text(), QStringLiteral("450000"));
  EXPECT_EQ(d->nameField()->text(), QStringLiteral("Chilonzor filiali"));
  EXPECT_TRUE(d->activeSwitch()->value());
  EXPECT_EQ(d->activeSwitch()->label(), QStringLiteral("Faol"));
  type(d->nameField(), QStringLiteral("Boshqa nom"));
  // Both a text and the switch are changed, so cancelling has something to throw away. The log is
  // cleared afterwards, which leaves only what the cancel button causes.
  d->activeSwitch()->toggle();
  gServer->clearLog();
  press(d->cancelButton());
  ASSERT_TRUE(waitUntil([&] { return p.modal() == nullptr; }));
  // Without these turns the zero counts below could pass simply because a stray request had not
  // gone out yet.
  turns(5);
  EXPECT_EQ(count("PATCH", QStringLiteral("/branches/b-chilonzor")), 0);
  EXPECT_EQ(count("GET", kBranches), 0) << "the list is not reloaded";
  EXPECT_EQ(p.listed(QStringLiteral("b-chilonzor"))->name, QStringLiteral("Chilonzor filiali"));

  // The closed branch: dimmed and "Yopilgan"; its "450000.50" opens unchanged.
  QWidget* closedCell = inList(s->list(), QStringLiteral("branch:") + closed.id);
  ASSERT_NE(closedCell, nullptr);
  ASSERT_NE(rowOf(closedCell), nullptr);
  EXPECT_TRUE(rowOf(closedCell)->dimmed);
  auto* chip = inList<AdminPill>(s->list(), QStringLiteral("state:") + closed.id);
  ASSERT_NE(chip, nullptr);
  EXPECT_EQ(chip->label(), QStringLiteral("Yopilgan"));
  d = openFor(closed.id);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->feeField()->text(), QStringLiteral("450000.50"));
  EXPECT_EQ(d->regionField()->text(), QString());
  EXPECT_FALSE(d->activeSwitch()->value());
  EXPECT_EQ(d->activeSwitch()->label(), QStringLiteral("Yopilgan"));
  p.save(QStringLiteral("branch_dialog_1280"));

  // Switched on and saved: all five keys, the fee kept, region empty text.
  click(d->activeSwitch());
  EXPECT_TRUE(d->activeSwitch()->value());
  EXPECT_EQ(d->activeSwitch()->label(), QStringLiteral("Faol"));
  gServer->clearLog();
  press(d->saveButton());
  ASSERT_TRUE(waitUntil([&] { return p.modal() == nullptr; }));
  const QJsonObject body = gServer->lastBody("PATCH", QStringLiteral("/branches/") + closed.id);
  // The exact size rules out additional keys as well as missing ones.
  EXPECT_EQ(body.size(), 5);
  EXPECT_EQ(body.value("name").toString(), QStringLiteral("Sergeli filiali"));
  EXPECT_EQ(body.value("district").toString(), QStringLiteral("Sergeli"));
  // toString() gives empty text for a missing key and for null too, so the type is checked
  // separately. Only a real empty string passes both checks.
  EXPECT_TRUE(body.value("region").isString());
  EXPECT_EQ(body.value("region").toString(), QString());
  EXPECT_EQ(body.value("monthlyFee").toString(), QStringLiteral("450000.50"));
  EXPECT_EQ(body.value("isActive").toBool(false), true);
  ASSERT_TRUE(waitUntil([&] { return count("GET", kBranches) > 0 && p.listed(closed.id) && p.listed(closed.id)->isActive; }));
  turns(10);
  // The reload may have rebuilt the rows, so the cell and the chip are looked up again and the
  // earlier pointers are not reused.
  closedCell = inList(s->list(), QStringLiteral("branch:") + closed.id);
  ASSERT_NE(closedCell, nullptr);
  EXPECT_FALSE(rowOf(closedCell)->dimmed);
  chip = inList<AdminPill>(s->list(), QStringLiteral("state:") + closed.id);
  ASSERT_NE(chip, nullptr);
  EXPECT_EQ(chip->label(), QStringLiteral("Faol"));
  EXPECT_EQ(p.listed(closed.id)->monthlyFee, QStringLiteral("450000.50")) << "saving the switch keeps the fee";

  // A refused save keeps the dialog open with the server's message.
  d = openFor(closed.id);
  ASSERT_NE(d, nullptr);
  // Only one PATCH is refused. The dialog has to leave its saving state, show the message and
  // become usable again; its error box has no close button, unlike the success notice of the
  // create form.
  gServer->fault({{"method", "PATCH"}, {"path", QStringLiteral("/branches/") + closed.id}, {"status", 400},
                  {"body", QJsonObject{{"statusCode", 400}, {"message", "Oylik to'lov noto'g'ri"}}}, {"times", 1}});
  press(d->saveButton());
  ASSERT_TRUE(waitUntil([&] { return !d->saving() && d->errorText(); }));
  EXPECT_EQ(d->errorText(), QStringLiteral("Oylik to'lov noto'g'ri"));
  p.save(QStringLiteral("branch_dialog_refused_1280"));
  EXPECT_TRUE(d->errorBox()->isVisible());
  EXPECT_EQ(d->errorBox()->closeButton(), nullptr);
  EXPECT_NE(p.modal(), nullptr);
  EXPECT_TRUE(d->activeSwitch()->isEnabled());
}

// A fee with no number in it is refused in the dialog itself: nothing is sent,
// so the branch never ends up at a fee of 0.
TEST_F(SuperAdminDesk, TheDialogRefusesAFeeWithoutANumberAndSendsNothing) {
  Program p(QSize(1280, 860));
  BranchesSection* s = p.branchesSection();
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(waitUntil([&] { return p.listed(QStringLiteral("b-chilonzor")).has_value(); }));
  turns(10);
  QWidget* cell = inList(s->list(), QStringLiteral("branch:b-chilonzor"));
  ASSERT_NE(cell, nullptr);
  click(cell);
  turns(10);
  EditBranchDialog* d = p.dialog();
  ASSERT_NE(d, nullptr);
  // One text without digits and one empty text: both must be stopped by the dialog's own check.
  // The log is cleared in each pass so that the zero belongs to that attempt.
  for (const QString& typed : {QStringLiteral("abc"), QString()}) {
    SCOPED_TRACE(typed.toStdString());
    type(d->feeField(), typed);
    gServer->clearLog();
    press(d->saveButton());
    turns(10);
    EXPECT_EQ(d->feeField()->errorText(), QStringLiteral("Oylik to'lovni kiriting"));
    EXPECT_FALSE(d->saving());
    EXPECT_EQ(count("PATCH", QStringLiteral("/branches/b-chilonzor")), 0) << "no request goes out";
    // Compares the pointer, so a dialog that was closed and opened again would not pass.
    EXPECT_EQ(p.dialog(), d) << "the dialog stays open";
  }
  // A fee typed as a number goes out, cleaned.
  type(d->feeField(), QStringLiteral("455 000"));
  press(d->saveButton());
  ASSERT_TRUE(waitUntil([&] { return p.modal() == nullptr; }));
  EXPECT_EQ(gServer->lastBody("PATCH", QStringLiteral("/branches/b-chilonzor")).value("monthlyFee").toString(),
            QStringLiteral("455000"));
}

// Run under ASan/UBSan: the dialog goes during a held PATCH; a create is held
// while its section goes.
TEST_F(SuperAdminDesk, HeldSavesReloadTheListWhateverWentAway) {
  Program p(QSize(1280, 860));
  BranchesSection* s = p.branchesSection();
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(waitUntil([&] { return p.settled(branchListProvider); }));
  turns(10);
  QWidget* cell = inList(s->list(), QStringLiteral("branch:b-yunusobod"));
  ASSERT_NE(cell, nullptr);
  click(cell);
  turns(10);
  EditBranchDialog* d = p.dialog();
  ASSERT_NE(d, nullptr);
  type(d->districtField(), QStringLiteral("Yunusobod tumani"));
  // The delay of 60000 ms is much longer than the 3000 ms allowed for the reload below. The reload
  // can therefore only be seen in time if the release works, not because the delay ran out.
  hold("PATCH", QStringLiteral("/branches/b-yunusobod"), 60000);
  gServer->clearLog();
  press(d->saveButton());
  EXPECT_TRUE(d->saving());
  EXPECT_FALSE(d->activeSwitch()->isEnabled()) << "a busy dialog is disabled";
  EXPECT_FALSE(d->districtField()->lineEdit()->isEnabled());
  EXPECT_TRUE(d->saveButton()->options().busy);
  EXPECT_TRUE(d->cancelButton()->isDisabled());
  // Called directly on the switch, so the refusal has to come from the switch itself and not from
  // blocked mouse input.
  d->activeSwitch()->toggle();
  EXPECT_TRUE(d->activeSwitch()->value()) << "a disabled switch ignores taps";
  QPointer<EditBranchDialog> gone(d);
  QTest::keyClick(p.modal(), Qt::Key_Escape);
  turns(5);
  ASSERT_NE(p.modal(), nullptr) << "Escape does not dismiss a saving dialog";
  // It goes as it goes with its window, while the save is still held.
  delete p.modal();
  ASSERT_TRUE(waitUntil([&] { return p.modal() == nullptr; }));
  // The request has to be at the server before the release is sent, so that there is a held answer
  // to let go.
  ASSERT_TRUE(waitUntil([&] { return count("PATCH", QStringLiteral("/branches/b-yunusobod")) == 1; }));
  gServer->control("POST", "/faults/release");
  // The PATCH count is checked again so that a repeated save would be noticed. The GET shows that
  // the reload does not depend on the dialog, which no longer exists at this point.
  ASSERT_TRUE(waitUntil([&] { return count("PATCH", QStringLiteral("/branches/b-yunusobod")) == 1 && count("GET", kBranches) > 0; }, 3000))
      << "the list reloads although nobody waits for the dialog";
  ASSERT_TRUE(waitUntil([&] { return p.listed(QStringLiteral("b-yunusobod")) && p.listed(QStringLiteral("b-yunusobod"))->district == QStringLiteral("Yunusobod tumani"); }));
  EXPECT_TRUE(waitUntil([&] { return gone.isNull(); }));

  // A held create whose section is switched away.
  type(s->nameField(), QStringLiteral("Uchtepa filiali"));
  type(s->districtField(), QStringLiteral("Uchtepa"));
  // This delay is short and ends by itself. It only has to last until the section has been
  // switched away.
  hold("POST", kBranches, 400);
  gServer->clearLog();
  s->submit();
  // Fatal, because the rest of the test means nothing unless the create is still under way here.
  ASSERT_TRUE(s->busy());
  QPointer<BranchesSection> section(s);
  p.desk()->select(overview);
  turns(5);
  EXPECT_TRUE(waitUntil([&] { return section.isNull(); }));
  ASSERT_TRUE(waitUntil([&] { return count("POST", kBranches) == 1; }, 3000));
  // Waits longer than the 400 ms delay, so the answer arrives while the section that sent it is
  // gone. An answer handler that still used the section would touch a destroyed widget here.
  QTest::qWait(450);  // the held answer arrives with nobody to show it
  turns(5);
  s = p.branchesSection();
  ASSERT_NE(s, nullptr);
  // The two starting branches and the held one make three: the create took effect although its
  // form was gone. The new section must not inherit the old one's busy state.
  EXPECT_TRUE(waitUntil([&] { return p.settled(branchListProvider) && p.branchList().size() == 3; }));
  EXPECT_FALSE(s->busy());
}

TEST_F(SuperAdminDesk, ScreenshotsOfTheBranchesTheDialogAndTheDesk) {
  for (const int width : {1280, 480}) {
    // Each width makes its own closed branch, so the second pass would otherwise start with the
    // branch left by the first.
    gServer->reset();
    Program p(QSize(width, 900));
    const BranchRow closed = closedBranch(p);
    if (width == 480) {
      // The compact desk's drawer with the six sections and their badges.
      ASSERT_TRUE(waitUntil([&] { return p.badge(content) && p.badge(bank); }));
      p.save(QStringLiteral("super_desk_480"));
      if (QWidget* menu = p.desk()->header()->menuButton()) {
        click(menu);
        turns(10);
        p.save(QStringLiteral("super_desk_drawer_480"));
        if (p.modal()) p.modal()->dismiss();
        // The drawer has to be gone before going on, because modal() and dialog() look at the
        // topmost overlay and would find the drawer instead of the branch dialog.
        ASSERT_TRUE(waitUntil([&] { return p.modal() == nullptr; }));
      }
    }
    // A list that fails to load shows the error view, and its retry loads it.
    fail(kBranches, 500, 1);
    // The fault was set before the section is opened and covers one request. The first load uses
    // it up, so the retry button gets the real list.
    BranchesSection* s = p.branchesSection();
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(waitUntil([&] { return p.settled(branchListProvider); }));
    turns(10);
    // A null name makes findChildren match by type alone, so this finds the first visible
    // StateView whatever it is called.
    StateView* error = inList<StateView>(s->list(), {});
    ASSERT_NE(error, nullptr);
    ASSERT_NE(error->button(), nullptr);
    press(error->button());
    ASSERT_TRUE(waitUntil([&] { return p.listed(closed.id).has_value(); }));
    turns(10);
    p.save(QStringLiteral("branches_%1").arg(width));
    s->list()->showEntry(s->list()->entryCount() - 1);
    p.save(QStringLiteral("branches_list_%1").arg(width));
    QWidget* cell = inList(s->list(), QStringLiteral("branch:") + closed.id);
    ASSERT_NE(cell, nullptr);
    click(cell);
    turns(10);
    ASSERT_NE(p.dialog(), nullptr);
    // The same edit dialog takes a different form by window width: a sheet at 480 and a dialog at
    // 1280.
    EXPECT_EQ(p.modal()->form(), width == 480 ? AppModalForm::sheet : AppModalForm::dialog);
    p.save(QStringLiteral("branch_dialog_%1").arg(width));
  }
}

TEST(BranchRules, DialogFeeDropsOnlyAFractionOfZeros) {
  struct Row {
    const char* listed;
    const char* shown;
  };
  // The fraction goes only when nothing but zeros follows the point, so "500000.00" and "500000."
  // both become "500000". "450000.50" keeps its last zero, "1.05" keeps the zero inside its
  // fraction, and zeros of a whole number such as "500000" or "0" are not touched.
  const Row rows[] = {{"500000.00", "500000"}, {"450000.50", "450000.50"}, {"450000.5", "450000.5"},
                      {"500000", "500000"},    {"500000.", "500000"},      {"0", "0"},
                      {"1.05", "1.05"}};
  for (const Row& r : rows)
    EXPECT_EQ(branch_rules::dialogFee(QString::fromUtf8(r.listed)), QString::fromUtf8(r.shown)) << r.listed;
}
