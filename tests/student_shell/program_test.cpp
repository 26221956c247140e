// The student workspace in the real program: ZarvekApp in process against the
// local zarvek-server with a real offline store, the demo student signed in
// through the login page. The server's request log is the truth of what was sent.
#include <algorithm>
#include <QtCore/QDir>
#include <QtCore/QJsonDocument>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

#include "await_task.h"
#include "core/api_client_provider.h"
#include "core/auth_controller.h"
#include "core/connectivity_service.h"
#include "core/force_offline.h"
#include "core/offline_service.h"
#include "core/offline_service_provider.h"
#include "core/offline_store.h"
#include "core/offline_store_provider.h"
#include "core/progress_repository.h"
#include "core/update_service.h"
#include "core/update_service_provider.h"
#include "local_server.h"
#include "server_suite.h"
#include "program_harness.h"
#include "router/router_view.h"
#include "screens/login/login_screen.h"
#include "screens/student/profile_tab.h"
#include "screens/student/student_notifications.h"
#include "screens/student/student_screen.h"
#include "state/provider_scope.h"
#include "theme/app_colors.h"
#include "theme/app_motion.h"
#include "widgets/app_button.h"
#include "widgets/app_text.h"
#include "widgets/form_fields.h"
#include "widgets/motion.h"
#include "widgets/nav_chrome.h"
#include "zarvek_app.h"

namespace {

LocalServer* gServer = nullptr;

struct Program : ProgramHarness {
  explicit Program(QSize size) : ProgramHarness(*gServer, size, Options{true, true}) {}
  StudentScreen* student() { return dynamic_cast<StudentScreen*>(page()); }
  router::Router* router() { return app->routerView()->router(); }

  void signIn(const QString& phone = "900000005", const QString& password = "student123") {
    ProgramHarness::signIn(phone, password, "/oquvchi");
    ASSERT_TRUE(waitUntil([&] { return student() && student()->isVisible(); }));
    turns(10);
  }
  QStringList labels() {
    QStringList out;
    for (const SideNavItem& i : student()->tabs()) out << i.label;
    return out;
  }
  NotificationBell* bell() { return findVisible<NotificationBell>(student()); }
  NotificationsScreen* notifications() { return findVisible<NotificationsScreen>(student()); }
  ProfileTab* profile() { return findVisible<ProfileTab>(student()); }
};

class StudentProgram : public ServerSuite {
 protected:
  void SetUp() override {
    gServer = &server();
    gServer->reset();
  }
};

// Sizes and the navigation each shows.
void shellShots(Program& p, const QString& what) {
  struct Size {
    int width;
    const char* suffix;
  };
  for (const Size s : {Size{1280, "1280"}, Size{700, "700"}, Size{480, "480"}}) {
    p.resize(s.width);
    p.save(QStringLiteral("student_%1_%2.png").arg(what, s.suffix));
  }
  p.resize(1280);
}

}  // namespace

TEST_F(StudentProgram, SignInToTheShellBellNotificationsBackAndSignOut) {
  Program p(QSize(1280, 800));
  p.signIn();
  StudentScreen* s = p.student();
  EXPECT_EQ(p.labels(), (QStringList{"Qadamlar", "Foizim", "Jurnal", "Team Lead", "Profil"}));
  EXPECT_EQ(s->pageLabel(), "Qadamlar");

  // Start: the stored outbox is pushed (nothing waits, so none goes out) and the packages are fetched.
  EXPECT_TRUE(waitUntil([&] { return gServer->logOf("GET", "/offline/packages").size() >= 1; }))
      << "the packages are fetched at start";

  // Navigation by width: extended rail, collapsed rail, bottom bar; the body limit follows.
  struct Nav {
    int width;
    bool bar, extended;
    double maxWidth;
  };
  for (const Nav n : {Nav{1280, false, true, 1180}, Nav{700, false, false, 720}, Nav{480, true, false, 720}}) {
    SCOPED_TRACE(n.width);
    p.resize(n.width);
    EXPECT_EQ(s->scaffold()->bottomBar() != nullptr && s->scaffold()->bottomBar()->isVisible(), n.bar);
    if (!n.bar) {
      EXPECT_EQ(s->scaffold()->rail()->extended(), n.extended);
    }
  }
  p.resize(1280);

  // The bell shows the unread count fetched for it.
  ASSERT_TRUE(waitUntil([&] { return p.bell() && p.bell()->count() > 0; })) << "the bell's count";
  const qint64 unread = p.bell()->count();
  EXPECT_GE(gServer->logOf("GET", "/notifications/unread-count").size(), 1);
  shellShots(p, QStringLiteral("shell"));

  // Bell -> the feed grouped by day.
  QTest::mouseClick(p.bell(), Qt::LeftButton);
  turns();
  ASSERT_TRUE(s->notificationsOpen());
  ASSERT_TRUE(waitUntil([&] { return p.notifications() && p.notifications()->bodyKind() == NotificationsScreen::BodyKind::list; }));
  NotificationsScreen* page = p.notifications();
  EXPECT_FALSE(page->unreadLabel().isEmpty());
  ASSERT_NE(page->markAllButton(), nullptr);
  shellShots(p, QStringLiteral("notifications"));
  page = p.notifications();
  ASSERT_TRUE(waitUntil([&] { return !p.notifications()->tiles().isEmpty(); }));

  // A tap on an unread tile: one PATCH, then the feed and the count again; read tiles do nothing.
  NotificationTile* tile = nullptr;
  for (NotificationTile* t : page->tiles())
    if (!t->row().isRead && t->isVisible()) tile = t;
  ASSERT_NE(tile, nullptr);
  const QString id = tile->row().id;
  gServer->clearLog();
  QTest::mouseClick(tile, Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return gServer->logOf("PATCH", "/notifications/" + id + "/read").size() == 1; }));
  EXPECT_TRUE(waitUntil([&] { return gServer->logOf("GET", "/notifications").size() >= 1; })) << "the feed again";
  turns(10);
  EXPECT_EQ(gServer->logOf("PATCH", "/notifications/" + id + "/read").size(), 1) << "exactly one read report";
  for (NotificationTile* t : p.notifications()->tiles())
    if (t->row().id == id) {
      EXPECT_TRUE(t->row().isRead);
    }

  // "Hammasi o'qildi" marks everything; the button goes with the unread.
  gServer->clearLog();
  QTest::mouseClick(p.notifications()->markAllButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return gServer->logOf("POST", "/notifications/read-all").size() == 1; }));
  EXPECT_TRUE(waitUntil([&] { return p.notifications()->markAllButton() == nullptr; })) << "nothing left to mark";

  // Back closes the page onto the tab; the bells come back and fetch the count again: 0 now.
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : p.window.get(), Qt::Key_Escape);
  turns();
  EXPECT_FALSE(s->notificationsOpen());
  EXPECT_EQ(s->pageLabel(), "Qadamlar");
  ASSERT_TRUE(waitUntil([&] { return p.bell() && p.bell()->count() == 0; })) << "was " << unread;

  // From Jurnal: bell, back to Jurnal, back to Qadamlar, then the exit rule.
  s->selectTab(2);
  turns();
  EXPECT_EQ(s->pageLabel(), "Jurnal");
  ASSERT_TRUE(waitUntil([&] { return p.bell() != nullptr; })) << "the journal's header comes with its day";
  turns();
  QTest::mouseClick(p.bell(), Qt::LeftButton);
  turns();
  ASSERT_TRUE(s->notificationsOpen());
  EXPECT_EQ(s->onBack().kind, BackReply::Kind::handled);
  turns();
  EXPECT_FALSE(s->notificationsOpen());
  EXPECT_EQ(s->pageLabel(), "Jurnal");
  EXPECT_EQ(s->onBack().kind, BackReply::Kind::handled);
  turns();
  EXPECT_EQ(s->pageLabel(), "Qadamlar");
  EXPECT_EQ(s->onBack().kind, BackReply::Kind::none) << "the application's exit rule";

  // Profil: its cards and screenshots.
  s->selectTab(4);
  turns();
  ASSERT_TRUE(waitUntil([&] { return p.profile() && p.profile()->shownForm() == "twoPane"; }))
      << (p.profile() ? p.profile()->shownForm().toStdString() : "none");
  EXPECT_TRUE(waitUntil([&] { return findVisible<QWidget>(p.profile(), "paymentCard") != nullptr; }));
  shellShots(p, QStringLiteral("profile"));
  // Medium width: the cards in the kit's grid, each on screen and painted
  // (white on the page colour), and they stay while the list settles.
  p.resize(700);
  ASSERT_TRUE(waitUntil([&] { return p.profile()->shownForm() == "grid"; }));
  p.save("student_profile_grid_700.png");
  QWidget* info = findVisible<QWidget>(p.profile(), "infoCard");
  for (const char* name : {"paymentCard", "infoCard", "offlineCard", "notificationsRow", "signOutButton"}) {
    SCOPED_TRACE(name);
    QWidget* w = findVisible<QWidget>(p.profile(), name);
    ASSERT_NE(w, nullptr);
    EXPECT_GT(w->height(), 20);
  }
  turns(10);
  EXPECT_EQ(findVisible<QWidget>(p.profile(), "infoCard"), info) << "the grid's cards are not built again";
  const QImage shot = p.window->grab().toImage();
  const QPoint inCard = info->mapTo(p.window.get(), QPoint(6, info->height() / 2));
  EXPECT_EQ(shot.pixelColor(inCard), QColor(Qt::white)) << "the info card is painted";
  p.resize(1280);

  // "Chiqish" -> the login page.
  s->selectTab(4);
  turns();
  ASSERT_TRUE(waitUntil([&] { return p.profile() && findVisible<AppButton>(p.profile(), "signOutButton"); }));
  AppButton* out = findVisible<AppButton>(p.profile(), "signOutButton");
  gServer->clearLog();
  QTest::mouseClick(out, Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return p.login() != nullptr; })) << "the login page comes back";
  EXPECT_EQ(gServer->logOf("POST", "/auth/logout").size(), 1);

  // The next student of this window gets their own profile, not the last one's.
  p.signIn("900000015", "student123");
  const MeProfile next = awaitTask(p.container().readFuture(studentMeProvider));
  EXPECT_EQ(next.fullName, "Dilnoza Rahimova");
}

TEST_F(StudentProgram, WritesLeftQueuedByAnEarlierRunArePushedAtStartBeforeThePackages) {
  Program p(QSize(1280, 800));
  // Left in the device's outbox by an earlier run of this student.
  awaitTask(p.offlineStore()->putQueueItem(
      "u-student", "journal:c-earlier",
      QJsonObject{{"type", "journal"}, {"clientId", "c-earlier"}, {"logDate", "2026-12-15"},
                  {"hour", 9}, {"text", "Kechagi yozuv"}, {"isDone", false}}));
  awaitTask(p.offlineStore()->putQueueItem(
      "u-student", "video:12", QJsonObject{{"type", "video"}, {"stepId", 12}, {"watchCount", 2}, {"offlineCount", 2}}));
  p.signIn();
  auto service = p.container().read(offlineServiceProvider);
  ASSERT_TRUE(waitUntil([&] { return gServer->logOf("POST", "/sync/push").size() == 1; }, 2000)) << "pushed at start";
  ASSERT_TRUE(waitUntil([&] { return service->pendingCount() == 0 && !service->syncing(); }));
  const QJsonObject body =
      QJsonDocument::fromJson(gServer->logOf("POST", "/sync/push")[0].toObject().value("body").toString().toUtf8()).object();
  EXPECT_EQ(body["journal"][0]["text"].toString(), "Kechagi yozuv");
  EXPECT_EQ(body["videoWatches"][0]["watchCount"].toInt(), 2);
  EXPECT_FALSE(body["deviceId"].toString().isEmpty());
  // Then the packages: the push goes first.
  ASSERT_TRUE(waitUntil([&] { return gServer->logOf("GET", "/offline/packages").size() >= 1; }));
  int push = -1, packages = -1;
  const QJsonArray log = gServer->log();
  for (int i = 0; i < log.size(); ++i) {
    const QJsonObject e = log[i].toObject();
    const QString at = e.value("method").toString() + " " + e.value("path").toString();
    if (at == "POST /sync/push" && push < 0) push = i;
    if (at == "GET /offline/packages" && packages < 0) packages = i;
  }
  EXPECT_LT(push, packages);
}

TEST_F(StudentProgram, OfflineCardRefreshesAStalePackageAndCountsWaitingWrites) {
  Program p(QSize(1280, 800));
  p.signIn();
  auto service = p.container().read(offlineServiceProvider);
  ASSERT_TRUE(waitUntil([&] { return gServer->logOf("GET", "/offline/packages").size() >= 1 && !service->refreshing(); }, 2000));
  turns(20);
  // The forced download fetches the media again (the files are gone), the
  // first file held by the server so that the bar stands still to be looked at.
  QStringList media;
  for (const QJsonValue& v : gServer->log()) {
    const QString path = v.toObject().value("path").toString();
    if (path.contains("/offline/media/") && !media.contains(path)) media << path;
  }
  ASSERT_GE(media.size(), 2) << "the first download fetched the media";
  for (const QFileInfo& f : QDir(p.offlineStore()->mediaDir()).entryInfoList(QDir::Files)) QFile::remove(f.filePath());
  gServer->fault({{"path", media[1]}, {"kind", "delay"}, {"delayMs", 800}, {"times", 1}});
  gServer->control("POST", "/offline",
                   QJsonObject{{"userId", "u-student"},
                               {"packages", QJsonArray{QJsonObject{{"kind", "VIDEO"},
                                                                   {"fromStep", 1},
                                                                   {"toStep", 3},
                                                                   {"title", "Video darslar"},
                                                                   {"status", "ESKIRGAN"},
                                                                   {"statusLabel", "Eskirgan"}},
                                                       QJsonObject{{"kind", "AUDIO"},
                                                                   {"fromStep", 1},
                                                                   {"toStep", 12},
                                                                   {"title", "Lug'at audiolari"},
                                                                   {"status", "TAYYOR"},
                                                                   {"statusLabel", "Tayyor"}}}}});
  gServer->clearLog();
  p.student()->selectTab(4);
  ASSERT_TRUE(waitUntil([&] { return p.profile() && findVisible<QWidget>(p.profile(), "packageRow:ESKIRGAN"); }));
  EXPECT_EQ(gServer->logOf("GET", "/offline/packages").size(), 1) << "the card's own fetch";

  // A TAYYOR row does nothing on a tap: no request, no download.
  gServer->clearLog();
  QTest::mouseClick(findVisible<QWidget>(p.profile(), "packageRow:TAYYOR"), Qt::LeftButton);
  turns(10);
  EXPECT_EQ(gServer->log().size(), 0) << QJsonDocument(gServer->log()).toJson(QJsonDocument::Compact).toStdString();
  EXPECT_FALSE(service->refreshing());

  // The ESKIRGAN row: a forced refresh that downloads again, with the bar.
  QTest::mouseClick(findVisible<QWidget>(p.profile(), "packageRow:ESKIRGAN"), Qt::LeftButton);
  EXPECT_TRUE(waitUntil([&] { return gServer->logOf("GET", "/offline/packages").size() >= 1; })) << "a forced refresh";
  // Held on the second file: the service and the bar stand at 1 of N.
  ASSERT_TRUE(waitUntil([&] {
    QWidget* b = findVisible<QWidget>(p.profile(), "downloadBar");
    const auto& pr = service->progress();
    return b && pr && pr->done == 1 && b->property("fraction").toDouble() > 0;
  }, 2000)) << "the bar during the download";
  const DownloadProgress held = *service->progress();
  QWidget* bar = findVisible<QWidget>(p.profile(), "downloadBar");
  EXPECT_EQ(held.label, "Video darslar");
  EXPECT_EQ(held.done, 1) << "held on the second file";
  ASSERT_GT(held.total, 1);
  EXPECT_DOUBLE_EQ(bar->property("fraction").toDouble(), double(held.done) / held.total);
  EXPECT_FALSE(bar->property("indeterminate").toBool());
  auto* text = findVisible<AppText>(p.profile(), "progressText");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(), QStringLiteral("Video darslar · %1%").arg(held.percent()));
  // Painted: violet up to the fraction, the light track after it.
  turns(2);
  const QImage img = bar->grab().toImage();
  const int filled = int(bar->width() * double(held.done) / held.total);
  EXPECT_EQ(img.pixelColor(filled / 2, 3).rgb(), QColor::fromRgba(AppColors::brand).rgb());
  EXPECT_EQ(img.pixelColor((filled + bar->width()) / 2, 3).rgb(), QColor::fromRgba(AppColors::brandTint).rgb());
  p.save("student_profile_download_1280.png");

  ASSERT_TRUE(waitUntil([&] { return !service->refreshing(); }, 3000));
  EXPECT_GE(gServer->logOf("PUT", "/offline/packages").size(), 1) << "the packages were downloaded again";
  turns(5);
  EXPECT_EQ(findVisible<QWidget>(p.profile(), "downloadBar"), nullptr) << "no bar once the download ended";
  // The rows say what the server now holds: both packages ready, nothing red.
  EXPECT_TRUE(waitUntil([&] {
    if (!p.profile() || findVisible<QWidget>(p.profile(), "packageRow:ESKIRGAN")) return false;
    const QList<QWidget*> ready = p.profile()->findChildren<QWidget*>("packageRow:TAYYOR");
    return std::count_if(ready.begin(), ready.end(), [](QWidget* w) { return w->isVisible(); }) == 2;
  })) << "the Video darslar row still says Eskirgan after its download";
  EXPECT_TRUE(p.texts().contains(QStringLiteral("Tayyor")));
  p.save("student_profile_after_download_1280.png");

  // Writes queued while offline wait in the outbox and are counted.
  p.forceOffline.setValue(true);
  turns(5);
  awaitTask(service->queueJournalEntry(9, "2026-12-16", "Offlayn yozuv"));
  awaitTask(service->queueJournalEntry(10, "2026-12-16", "Yana bittasi"));
  ASSERT_TRUE(waitUntil([&] {
    auto* t = findVisible<AppText>(p.profile(), "pendingText");
    return t && t->text() == "2 yozuv kutmoqda";
  }));
  p.save("student_profile_pending_1280.png");
  EXPECT_EQ(service->connectivity()->state(), NetState::offline) << "answers while forced offline keep it offline";

  // Back online: the outbox is pushed on its own and the count goes.
  gServer->clearLog();
  p.forceOffline.setValue(false);
  ASSERT_TRUE(waitUntil([&] { return gServer->logOf("POST", "/sync/push").size() >= 1; }, 2000))
      << "the push after reconnecting";
  EXPECT_TRUE(waitUntil([&] { return service->pendingCount() == 0 && !findVisible<AppText>(p.profile(), "pendingText"); }));
}

TEST_F(StudentProgram, TheTeamLeadFlagOfTheProfileMovesTheTabs) {
  // Dilnoza's profile first comes without the flag (four tabs); her real one has it.
  const QJsonObject noFlag{{"id", "u-student-3"},
                           {"phone", "+998900000015"},
                           {"fullName", "Dilnoza Rahimova"},
                           {"role", "STUDENT"},
                           {"student", QJsonObject{{"isTeamLead", false}, {"enrolledAt", "2026-09-01T04:00:00.000Z"}}}};
  gServer->fault({{"method", "GET"}, {"path", "/auth/me"}, {"status", 200}, {"body", noFlag}});
  Program p(QSize(1280, 800));
  p.signIn("900000015", "student123");
  StudentScreen* s = p.student();
  ASSERT_TRUE(waitUntil([&] { return p.labels().size() == 4; })) << p.labels().join(", ").toStdString();
  s->selectTab(3);
  turns();
  EXPECT_EQ(s->pageLabel(), "Profil");
  gServer->control("DELETE", "/faults");
  p.container().invalidate(studentMeProvider);
  ASSERT_TRUE(waitUntil([&] { return p.labels().size() == 5; })) << "the profile's flag adds Team Lead";
  turns();
  EXPECT_EQ(s->tab(), 3) << "the same index";
  EXPECT_EQ(s->pageLabel(), "Team Lead");

  // A profile whose flag is false while index 4 is selected: Profil stays shown.
  s->selectTab(4);
  turns();
  EXPECT_EQ(s->pageLabel(), "Profil");
  gServer->fault({{"method", "GET"}, {"path", "/auth/me"}, {"status", 200}, {"body", noFlag}});
  p.container().invalidate(studentMeProvider);
  ASSERT_TRUE(waitUntil([&] { return p.labels().size() == 4; }));
  turns();
  EXPECT_EQ(s->selectedIndex(), 3);
  EXPECT_EQ(s->pageLabel(), "Profil");
  EXPECT_EQ(s->scaffold()->rail()->selectedIndex(), 3);
}

// Feeds the server may send, each shown on the page as it is.
TEST_F(StudentProgram, FeedRowsAndTheUnreadCountInTheProfileRow) {
  Program p(QSize(1280, 800));
  p.signIn();
  StudentScreen* s = p.student();
  auto feed = [](int total, int unread, const QJsonArray& items) {
    return QJsonObject{{"groups", QJsonArray{QJsonObject{{"day", "Bugun"}, {"items", items}}}},
                       {"unread", unread},
                       {"unreadLabel", unread ? QString("%1 ta yangi").arg(unread) : QString()},
                       {"total", total}};
  };
  struct Row {
    const char* name;
    QJsonObject body;
    NotificationsScreen::BodyKind kind;
    bool markAll;
    int tiles;
    bool hasBody;
    const char* icon;
    bool tappable;
  };
  const QJsonObject full{{"id", "n-a"}, {"title", "Qadam tasdiqlandi"}, {"body", "12-qadam"},
                         {"timeLabel", "09:00"}, {"isRead", true},      {"tone", "pass"}, {"icon", "✓"}};
  const QJsonObject bare{{"id", "n-b"}, {"title", "Faqat sarlavha"}, {"timeLabel", "10:00"}, {"isRead", false}};
  const std::vector<Row> rows{
      {"total 0 with groups: the empty view", feed(0, 0, {full}), NotificationsScreen::BodyKind::empty, false, 0,
       false, "", false},
      {"unread 0: the list without the mark-all button", feed(1, 0, {full}), NotificationsScreen::BodyKind::list,
       false, 1, true, "✓", false},
      {"no body and no icon: no body line and a dot", feed(1, 1, {bare}), NotificationsScreen::BodyKind::list, true,
       1, false, "•", true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    gServer->control("DELETE", "/faults");
    gServer->fault({{"method", "GET"}, {"path", "/notifications"}, {"status", 200}, {"body", r.body}});
    s->openNotifications();
    ASSERT_TRUE(waitUntil([&] {
      return p.notifications() && (p.notifications()->bodyKind() == NotificationsScreen::BodyKind::list ||
                                   p.notifications()->bodyKind() == NotificationsScreen::BodyKind::empty);
    }));
    turns();
    NotificationsScreen* page = p.notifications();
    EXPECT_EQ(page->bodyKind(), r.kind);
    EXPECT_EQ(page->markAllButton() != nullptr, r.markAll);
    ASSERT_EQ(page->tiles().size(), r.tiles);
    if (r.tiles) {
      NotificationTile* t = page->tiles()[0];
      EXPECT_EQ(t->bodyText() != nullptr, r.hasBody);
      EXPECT_EQ(t->iconText(), QString::fromUtf8(r.icon));
      EXPECT_EQ(t->tappable(), r.tappable);
      gServer->clearLog();
      QTest::mouseClick(t, Qt::LeftButton);
      turns(5);
      EXPECT_TRUE(waitUntil([&] { return gServer->logOf("PATCH", "/notifications/" + t->row().id + "/read").size() == (r.tappable ? 1 : 0); }, 200));
    }
    s->closeNotifications();
    turns();
  }
  p.save("student_notifications_bare_1280.png");

  // 120 unread: the profile row shows the number itself, the bell its capped
  // badge. The count is asked again when the bells come back after the page.
  gServer->control("DELETE", "/faults");
  gServer->fault({{"method", "GET"}, {"path", "/notifications/unread-count"}, {"status", 200}, {"body", QJsonObject{{"unread", 120}}}});
  s->selectTab(4);
  s->openNotifications();
  turns();
  s->closeNotifications();
  ASSERT_TRUE(waitUntil([&] { return p.profile() && findVisible<QWidget>(p.profile(), "notificationsRow"); }));
  ASSERT_TRUE(waitUntil([&] { return findVisible<QWidget>(p.profile(), "notificationsRow")->property("pill").toString() == "120"; }));
  ASSERT_TRUE(waitUntil([&] { return p.bell() && p.bell()->count() == 120; }));
  EXPECT_EQ(NotificationBell::badgeText(p.bell()->count()), "99+");
  p.save("student_profile_unread120_1280.png");
}

// Each page left, or the window closed, while its request is held by the
// server: nothing shows afterwards and nothing breaks (run under ASan/UBSan).
// Two held requests to a part, the last with the sign-out; each part in its
// own program, so the parts run apart.
class StudentProgramParts : public StudentProgram, public ::testing::WithParamInterface<size_t> {};

TEST_P(StudentProgramParts, LeavingDuringEachHeldRequest) {
  Program p(QSize(1280, 800));
  p.signIn();
  StudentScreen* s = p.student();
  // The start's refresh would register the packages again over the stale one.
  auto service = p.container().read(offlineServiceProvider);
  ASSERT_TRUE(waitUntil([&] { return gServer->logOf("GET", "/offline/packages").size() >= 1 && !service->refreshing(); }, 2000));
  gServer->control("POST", "/offline",
                   QJsonObject{{"userId", "u-student"},
                               {"packages", QJsonArray{QJsonObject{{"kind", "VIDEO"},
                                                                   {"fromStep", 1},
                                                                   {"toStep", 3},
                                                                   {"title", "Video darslar"},
                                                                   {"status", "ESKIRGAN"},
                                                                   {"statusLabel", "Eskirgan"}}}}});
  auto unreadTile = [&]() -> NotificationTile* {
    if (!p.notifications()) return nullptr;
    for (NotificationTile* t : p.notifications()->tiles())
      if (!t->row().isRead && t->isVisible()) return t;
    return nullptr;
  };
  auto listShown = [&] {
    return p.notifications() && p.notifications()->bodyKind() == NotificationsScreen::BodyKind::list;
  };
  struct Row {
    const char* name;
    QString method;
    std::function<QString()> path;  // asked once the page is ready
    std::function<void()> open;     // the page, before the hold
    std::function<bool()> ready;
    std::function<void()> act;      // starts the held request
    std::function<void()> leave;
  };
  const Row rows[] = {
      {"notifications closed while the feed loads", "GET", [] { return QString("/notifications"); }, {},
       [] { return true; }, [&] { s->openNotifications(); }, [&] { s->closeNotifications(); }},
      {"notifications closed during markRead", "PATCH",
       [&] { return "/notifications/" + unreadTile()->row().id + "/read"; }, [&] { s->openNotifications(); },
       [&] { return listShown() && unreadTile(); }, [&] { QTest::mouseClick(unreadTile(), Qt::LeftButton); },
       [&] { s->closeNotifications(); }},
      {"notifications closed during read-all", "POST", [] { return QString("/notifications/read-all"); },
       [&] { s->openNotifications(); }, [&] { return listShown() && p.notifications()->markAllButton(); },
       [&] { QTest::mouseClick(p.notifications()->markAllButton(), Qt::LeftButton); }, [&] { s->closeNotifications(); }},
      {"profile left while its payment loads", "GET", [] { return QString("/payments/my"); }, {},
       [] { return true; }, [&] { s->selectTab(4); }, [&] { s->selectTab(0); }},
      {"profile left during ensureFresh", "GET", [] { return QString("/offline/packages"); },
       [&] { s->selectTab(4); },
       [&] { return p.profile() && findVisible<QWidget>(p.profile(), "packageRow:ESKIRGAN"); },
       [&] { QTest::mouseClick(findVisible<QWidget>(p.profile(), "packageRow:ESKIRGAN"), Qt::LeftButton); },
       [&] { s->selectTab(0); }},
  };
  const size_t count = sizeof(rows) / sizeof(rows[0]);
  const size_t first = GetParam() * 2;
  ASSERT_LT(first, count);
  for (size_t i = first; i < std::min(count, first + 2); ++i) {
    const Row& r = rows[i];
    SCOPED_TRACE(r.name);
    gServer->control("DELETE", "/faults");
    if (r.open) r.open();
    ASSERT_TRUE(waitUntil(r.ready));
    const QString path = r.path();
    gServer->fault({{"method", r.method}, {"path", path}, {"kind", "delay"}, {"delayMs", 60000}, {"times", 1}});
    gServer->clearLog();
    r.act();
    ASSERT_TRUE(waitUntil([&] { return gServer->logOf(r.method, path).size() == 1; }));
    r.leave();
    turns(5);
    // The held answer arrives with its page gone.
    gServer->control("POST", "/faults/release");
    QTest::qWait(100);
    turns(20);
    EXPECT_FALSE(s->notificationsOpen());
    EXPECT_EQ(s->pageLabel(), "Qadamlar");
  }
  if (first + 2 < count) return;

  // Signed out while the start's push is held.
  gServer->control("DELETE", "/faults");
  s->selectTab(4);
  ASSERT_TRUE(waitUntil([&] { return p.profile() && findVisible<AppButton>(p.profile(), "signOutButton"); }));
  QTest::mouseClick(findVisible<AppButton>(p.profile(), "signOutButton"), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return p.login() != nullptr; }));
  awaitTask(p.offlineStore()->putQueueItem(
      "u-student", "journal:c-held",
      QJsonObject{{"type", "journal"}, {"clientId", "c-held"}, {"logDate", "2026-12-16"},
                  {"hour", 11}, {"text", "Ushlab turilgan"}, {"isDone", false}}));
  gServer->fault({{"method", "POST"}, {"path", "/sync/push"}, {"kind", "delay"}, {"delayMs", 60000}, {"times", 1}});
  gServer->clearLog();
  p.signIn();
  // The start's push may be tried again once the held one is answered.
  ASSERT_TRUE(waitUntil([&] { return !gServer->logOf("POST", "/sync/push").isEmpty(); }));
  runDetached(p.container().read(authControllerProvider.notifier()).logout(), "test.logout");
  ASSERT_TRUE(waitUntil([&] { return p.login() != nullptr; }));
  gServer->control("POST", "/faults/release");
  QTest::qWait(100);
  turns(20);
  EXPECT_NE(p.login(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Pairs, StudentProgramParts, ::testing::Range(size_t(0), size_t(3)));

// The profile's "Bildirishnomalar" row and the page's "Orqaga" each replace
// the page they sit in. Clicked with the mouse at both widths: the page left
// vanishes at once and is destroyed once the click has been handled (the
// tests' application fails the test if either goes inside its own click).
TEST_F(StudentProgram, ProfileRowToNotificationsAndOrqagaBack) {
  Program p(QSize(1280, 800));
  p.signIn();
  StudentScreen* s = p.student();
  for (int width : {1280, 480}) {
    SCOPED_TRACE(width);
    p.resize(width);
    s->selectTab(4);
    turns();
    ASSERT_TRUE(waitUntil([&] { return p.profile() && findVisible<QWidget>(p.profile(), "notificationsRow"); }));
    QPointer<ProfileTab> profile = p.profile();
    QTest::mouseClick(findVisible<QWidget>(profile, "notificationsRow"), Qt::LeftButton);
    ASSERT_TRUE(s->notificationsOpen());
    EXPECT_TRUE(profile && !profile->isVisible()) << "off the screen at once, destroyed after the click";
    turns(1);
    EXPECT_TRUE(profile.isNull());
    ASSERT_TRUE(waitUntil([&] { return p.notifications() && p.notifications()->backButton()->isVisible(); }));

    QPointer<NotificationsScreen> page = p.notifications();
    QWidget* back = page->backButton();
    QTest::mouseClick(back, Qt::LeftButton, Qt::NoModifier, back->rect().center());
    EXPECT_FALSE(s->notificationsOpen());
    EXPECT_TRUE(page && !page->isVisible());
    turns(1);
    EXPECT_TRUE(page.isNull());
    EXPECT_EQ(s->pageLabel(), "Profil");
    ASSERT_TRUE(waitUntil([&] { return p.profile() != nullptr; })) << "back on the profile";
  }
}

TEST_F(StudentProgram, TheWindowClosedDuringAHeldFeed) {
  auto p = std::make_unique<Program>(QSize(1280, 800));
  p->signIn();
  gServer->fault({{"method", "GET"}, {"path", "/notifications"}, {"kind", "delay"}, {"delayMs", 60000}, {"times", 1}});
  gServer->clearLog();
  p->student()->openNotifications();
  ASSERT_TRUE(waitUntil([&] { return gServer->logOf("GET", "/notifications").size() == 1; }));
  p.reset();
  gServer->control("POST", "/faults/release");
  QTest::qWait(100);
  turns(10);
}
