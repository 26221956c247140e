// The desk shell's own rules with a real provider container and no server:
// back, jumps, the header's title and date, the footer subtitle, the drawer
// on narrow windows and the desk going away in the middle of things.
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

#include "core/api_client_provider.h"
#include "core/app_clock.h"
#include "core/auth_controller.h"
#include "core/me_provider.h"
#include "core/offline_store_provider.h"
#include "core/secure_store.h"
#include "core/update_service_provider.h"
#include "kit_support.h"
#include "host_mount.h"
#include "state/provider_scope.h"
#include "theme/app_icons.h"
#include "widgets/app_dialog.h"
#include "widgets/app_text.h"
#include "widgets/desk_shell.h"
#include "widgets/motion.h"

namespace {

// A section page that counts how often it was built.
struct Built {
  // Counts calls of the body builders, not calls of sections(): making a list of four sections
  // leaves it at 0, and it goes up by one when the desk asks for a body.
  int count = 0;
};

// Makes n sections whose titles repeat after the fifth. Only section 0 carries a badge, "3", which
// lets the header test see both a page with a count and one without. The counter is shared by all
// the builders, so it stays valid for as long as the desk holds any of them.
std::vector<DeskSection> sections(int n, std::shared_ptr<Built> built = std::make_shared<Built>()) {
  static const char* const names[] = {"Navbat", "O'quvchilar", "Natijalar", "Sozlamalar", "Hisobot"};
  std::vector<DeskSection> out;
  for (int i = 0; i < n; ++i) {
    DeskSection s;
    s.item = SideNavItem{names[i % 5], AppIcons::home, i == 0 ? std::optional<QString>("3") : std::nullopt,
                         SideNavBadgeTone::danger};
    s.body = [built, i]() -> QWidget* {
      ++built->count;
      auto* w = new QWidget;
      // The object name carries the index, and bodyName() reads it back. That is how the tests
      // tell which body is on screen, since titles repeat after five sections.
      w->setObjectName(QStringLiteral("section%1").arg(i));
      auto* lay = new QVBoxLayout(w);
      // One line edit per body lets a test count the bodies still alive by counting the line edits
      // under the switcher.
      lay->addWidget(new QLineEdit);
      return w;
    };
    out.push_back(std::move(s));
  }
  return out;
}

// The desk as the root view, mounted as the host mounts the program.
struct Desk {
  std::unique_ptr<HostMount> mount;
  // Two tests delete the desk while the mount still exists. A QPointer turns null at that moment,
  // where a plain pointer would dangle.
  QPointer<DeskShell> desk;

  explicit Desk(int width, int count = 4, SectionJumpChannel* jumps = nullptr,
                std::shared_ptr<Built> built = std::make_shared<Built>()) {
    auto kv = std::make_shared<MemoryKeyValueStore>();
    MeProfile me;
    me.fullName = "Profil Nomi";
    me.role = UserRole::teacher;
    zarvek::StartSetup setup;
    setup.store = std::shared_ptr<OfflineStore>();
    setup.updates = std::shared_ptr<UpdateService>();
    // The profile is a fixed value instead of something fetched, so the name and role are known
    // from the first frame and no test has to wait for them.
    setup.overrides = std::vector<state::Override>{
        secureStoreProvider.overrideWithValue(std::shared_ptr<KeyValueStore>(kv)),
        meProvider.overrideWithValue(me)};
    // The builder keeps the raw channel pointer, so a test that passes a channel has to declare it
    // before the Desk. Locals are destroyed in reverse order, and the channel then outlives the
    // shell that listens to it.
    setup.rootView = [count, built, jumps] {
      return std::make_unique<DeskShell>("TEACHER", sections(count, built), false, jumps);
    };
    mount = std::make_unique<HostMount>(QSize(width, 700), std::move(setup));
    desk = dynamic_cast<DeskShell*>(mount->root());
    // Runs the opening motion out, so that tests start from a desk at rest.
    step(400);
  }
  void resize(int w) {
    mount->window()->resize(w, 700);
    QApplication::processEvents();
    step(20);
  }
  QString bodyName() const { return desk->currentBody() ? desk->currentBody()->objectName() : QString(); }
};

}  // namespace

TEST(DeskShell, BackReturnsToTheFirstSection) {
  Desk d(1100);
  struct Row {
    const char* name;
    int selectBefore;  // -1: leave as it is
    BackReply::Kind reply;
    int after;
  };
  // The rows share one desk and build on each other. The second leaves it on section 0, which is
  // why the third, with no selection before it, expects back() to have nothing left to do.
  const std::vector<Row> rows{
      {"on the first section: none", -1, BackReply::Kind::none, 0},
      {"on the fourth: back to the first, handled", 3, BackReply::Kind::handled, 0},
      {"then none", -1, BackReply::Kind::none, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    if (r.selectBefore >= 0) d.desk->select(r.selectBefore);
    EXPECT_EQ(d.desk->back().kind, r.reply);
    EXPECT_EQ(d.desk->current(), r.after);
    EXPECT_EQ(d.bodyName(), QStringLiteral("section%1").arg(r.after));
  }
}

TEST(DeskShell, JumpsOpenSectionsAndOnlyLaterPostsCount) {
  SectionJumpChannel jumps;
  jumps.post(2);  // before the desk listens: not applied
  Desk d(1100, 4, &jumps);
  EXPECT_EQ(d.desk->current(), 0);
  struct Row {
    const char* name;
    int selectBefore;
    int post;
    int expect;
  };
  // The second row posts the same index twice with a user selection in between: 1, then select(3),
  // then 1 again. Comparing indices alone would miss the repeat, so each post needs a new serial.
  // With four sections, -1 ends at 0 and 99 at 3.
  const std::vector<Row> rows{
      {"a jump to 1", -1, 1, 1},
      {"the user moves on, the same jump again", 3, 1, 1},
      {"below the first clamps", -1, -1, 0},
      {"past the last clamps", -1, 99, 3},
  };
  int lastSerial = jumps.value()->serial;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    if (r.selectBefore >= 0) d.desk->select(r.selectBefore);
    jumps.post(r.post);
    EXPECT_GT(jumps.value()->serial, lastSerial) << "a fresh serial each time";
    lastSerial = jumps.value()->serial;
    EXPECT_EQ(d.desk->current(), r.expect);
    // The side panel's highlight has to follow a jump too, not only the body.
    EXPECT_EQ(d.desk->panel()->options().selectedIndex, r.expect);
  }
  EXPECT_EQ(d.desk->selected(), 3) << "jumps store the clamped index";
  // Selection itself is stored unclamped; every use clamps it.
  d.desk->select(7);
  EXPECT_EQ(d.desk->selected(), 7);
  // With four sections the stored 7 shows as 3, and with two it shows as 1. Code that needs the
  // visible section has to read current(), because selected() can lie outside the list.
  EXPECT_EQ(d.desk->current(), 3);
  d.desk->setSections(sections(2));
  EXPECT_EQ(d.desk->current(), 1) << "fewer sections show the last one";
  // A jump after the desk went is ignored.
  delete d.desk.data();
  // The channel outlives the desk here, so this post would reach a destroyed object if the shell
  // had left its listener registered. Passing means only that nothing crashes.
  jumps.post(0);
  QApplication::processEvents();
}

TEST(DeskShell, FooterSubtitleRules) {
  // Count and branch are separately optional, which keeps "no count known" apart from a count of
  // 0. The profile's role is always teacher, so a "Teacher" in the result can't have come from the
  // mentor session.
  auto profile = [](std::optional<qint64> count, std::optional<QString> branch) {
    MeProfile p;
    p.role = UserRole::teacher;
    p.assignedStudentCount = count;
    if (branch) p.branch = BranchInfo{*branch, QString(), QString()};
    return p;
  };
  SessionUser mentor;
  mentor.role = UserRole::mentor;
  struct Row {
    const char* name;
    std::optional<MeProfile> profile;
    std::optional<SessionUser> user;
    std::optional<QString> expect;
  };
  // The rows fix an order of preference. A count beats a branch, a branch beats the bare role, and
  // the profile's role beats the session's. A count of 0 is still a value, so it is shown and
  // doesn't fall through to the next choice.
  const std::vector<Row> rows{
      {"count 12 with a branch", profile(12, QString("Chilonzor")), mentor, QString("Teacher · 12 o'quvchi")},
      {"branch only", profile(std::nullopt, QString("Chilonzor")), mentor, QString("Teacher · Chilonzor")},
      {"neither", profile(std::nullopt, std::nullopt), mentor, QString("Teacher")},
      {"count 0 still shown", profile(0, std::nullopt), std::nullopt, QString("Teacher · 0 o'quvchi")},
      {"no profile: the session role", std::nullopt, mentor, QString("Mentor")},
      {"nothing at all", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(deskFooterSubtitle(r.profile, r.user), r.expect);
  }
}

TEST(DeskShell, HeaderTitleDateAndCount) {
  struct Day {
    QDate date;
    QString text;
  };
  for (const Day& d : std::vector<Day>{{QDate(2026, 12, 14), "Dushanba, 14-dekabr"},
                                       {QDate(2026, 1, 4), "Yakshanba, 4-yanvar"},
                                       {QDate(2026, 5, 1), "Juma, 1-may"}})
    EXPECT_EQ(todayChipText(d.date), d.text);

  // 20:30 UTC on the 13th is already Monday the 14th in Tashkent.
  AppClock::setNow([] { return QDateTime(QDate(2026, 12, 13), QTime(20, 30), Qt::UTC); });
  // Built after the clock is set, so the header's first date already comes from the fixed time.
  // Tashkent is five hours ahead of UTC, so 20:30 on the 13th becomes 01:30 on the 14th.
  Desk d(1100);
  struct Row {
    int width;
    double title;
    bool today;
  };
  // The widths shrink from 1100 to 480 and then grow to 840, so the header is also checked on the
  // way back up. The title is 23 with the date at 840 and above, 19 at 700 and 18 at 480, both
  // without the date.
  for (const Row& r : std::vector<Row>{{1100, 23, true}, {700, 19, false}, {480, 18, false}, {840, 23, true}}) {
    SCOPED_TRACE(r.width);
    d.resize(r.width);
    DeskPageHeader* h = d.desk->header();
    EXPECT_DOUBLE_EQ(h->title()->style().size, r.title);
    EXPECT_EQ(h->todayShown(), r.today);
    EXPECT_EQ(h->title()->text(), "Navbat");
    EXPECT_TRUE(h->countChip()->isVisible()) << "the first section has a badge";
    if (r.today) {
      EXPECT_EQ(h->todayChip()->accessibleName(), "Dushanba, 14-dekabr");
    }
    EXPECT_EQ(h->menuButton() != nullptr, r.width < 600);
  }
  d.desk->select(1);
  EXPECT_FALSE(d.desk->header()->countChip()->isVisible()) << "no badge, no count";
  // The clock override is global and would leak into later tests. The checks above are EXPECTs,
  // which don't return on failure, so this line is still reached when one of them fails.
  AppClock::setNow({});
}

TEST(DeskShell, DrawerChoiceShowsTheSectionAndCloses) {
  // The two widths open the same drawer from different places: below 600 the button is in the page
  // header, and at 700 it is on the rail.
  for (int width : {480, 700}) {
    SCOPED_TRACE(width);
    Desk d(width);
    if (width < 600) {
      ASSERT_NE(d.desk->header()->menuButton(), nullptr);
      QTest::mouseClick(d.desk->header()->menuButton(), Qt::LeftButton);
    } else {
      QTest::mouseClick(d.desk->scaffold()->rail()->menuButton(), Qt::LeftButton);
    }
    step(400);
    ASSERT_TRUE(d.desk->scaffold()->drawerOpen());
    ASSERT_NE(d.desk->drawerPanel(), nullptr);
    EXPECT_EQ(d.desk->drawerPanel()->options().userName, d.desk->displayName());
    QTest::mouseClick(d.desk->drawerPanel()->tiles()[2], Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(d.desk->scaffold()->drawerOpen());
    EXPECT_EQ(d.desk->current(), 2);
    EXPECT_EQ(d.bodyName(), "section2");
  }
}

TEST(DeskShell, NameFromTheProfileAndOneBodyAtATime) {
  auto built = std::make_shared<Built>();
  Desk d(1100, 3, nullptr, built);
  EXPECT_EQ(d.desk->displayName(), "Profil Nomi");
  EXPECT_EQ(d.desk->subtitle(), QString("Teacher"));
  EXPECT_FALSE(d.desk->identityLoading());
  // Three sections but one build: a body is made when its section is first shown, not when the
  // desk is created.
  EXPECT_EQ(built->count, 1);
  d.desk->select(1);
  d.desk->select(1);
  EXPECT_EQ(built->count, 2) << "the same section is not built again";
  // The section left goes once the turn that switched is over.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // The deferred deletes have to be delivered first. Until then the body that was left still
  // exists, and its line edit would make this 2.
  EXPECT_EQ(d.desk->switcher()->findChildren<QLineEdit*>().size(), 1u) << "only the current body exists";
  // Destroyed in the middle of a section switch.
  d.desk->select(2);
  // Stops partway through the switch. The assertion below makes sure the desk really is deleted
  // with the animation running, since otherwise the last step would prove nothing.
  step(50);
  ASSERT_TRUE(d.desk->switcher()->transitioning());
  delete d.desk.data();
  step(400);
}
