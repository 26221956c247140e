// Student pages in the real program: ZarvekApp in process against the local
// zarvek-server with a real offline store, the demo student (a team lead)
// signed in through the login page. Long boards and feeds come from the
// server's answer faults; what a press or a tap leaves on screen is read from
// the widgets the user sees.
#include <QtCore/QEventLoop>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollBar>

#include <gtest/gtest.h>

#include "core/connectivity_service.h"
#include "core/offline_service.h"
#include "core/offline_service_provider.h"
#include "local_server.h"
#include "program_harness.h"
#include "screens/student/foiz_section.h"
#include "screens/student/journal_section.h"
#include "screens/student/steps_section.h"
#include "screens/student/student_notifications.h"
#include "screens/student/student_screen.h"
#include "screens/student/team_lead_section.h"
#include "server_suite.h"
#include "theme/app_haptics.h"
#include "widgets/app_button.h"
#include "widgets/app_fx.h"
#include "widgets/focus_ring.h"
#include "widgets/form_fields.h"
#include "widgets/lazy_list.h"
#include "widgets/motion.h"
#include "widgets/page_states.h"
#include "widgets/snack_bar.h"

namespace {

LocalServer* gServer = nullptr;

constexpr int kQadamlar = 0, kFoizim = 1, kJurnal = 2, kTeamLead = 3;

struct Program : ProgramHarness {
  explicit Program(QSize size) : ProgramHarness(*gServer, size, Options{true, true}) {}
  StudentScreen* student() { return dynamic_cast<StudentScreen*>(page()); }
  void signIn() {
    ProgramHarness::signIn("900000005", "student123", "/oquvchi");
    ASSERT_TRUE(waitUntil([&] { return student() && student()->isVisible(); }));
    ASSERT_TRUE(waitUntil([&] { return student()->tabs().size() == 5; })) << "the team lead's tabs";
    turns(10);
  }
  void tab(int index) {
    student()->selectTab(index);
    turns();
  }
  TeamLeadSection* lead() { return findVisible<TeamLeadSection>(student()); }
  StepsSection* steps() { return findVisible<StepsSection>(student()); }
  NotificationsScreen* notifications() { return findVisible<NotificationsScreen>(student()); }
  JournalSection* journal() { return findVisible<JournalSection>(student()); }
  QWidget* body() { return findVisible<QWidget>(student(), "studentBody"); }
  QString snackText() {
    SnackBarHost* h = SnackBarHost::find(student());
    return h && h->showing() ? h->text() : QString();
  }
};

class StudentPages : public ServerSuite {
 protected:
  void SetUp() override {
    gServer = &server();
    gServer->reset();
  }
  void TearDown() override { gServer->control("POST", "/clock", QJsonObject{}); }
};

// A sideways scroll of a touchpad over the page, in pixels, as one gesture.
void touchpadSwipe(QWidget* over, int dx) {
  const QPointF at(over->width() / 2.0, over->height() / 2.0);
  const QPointF global = over->mapToGlobal(at);
  auto send = [&](QPoint pixels, Qt::ScrollPhase phase) {
    QWheelEvent e(at, global, pixels, pixels, Qt::NoButton, Qt::NoModifier, phase, false);
    QApplication::sendEvent(over, &e);
  };
  send({}, Qt::ScrollBegin);
  for (int i = 0; i < 10; ++i) send(QPoint(dx / 10, 0), Qt::ScrollUpdate);
  send({}, Qt::ScrollEnd);
  turns();
}

// The body colour of a kit button at its left edge, clear of its label.
QColor buttonBody(QWidget* b) {
  return b->grab().toImage().pixelColor(AppFocus::margin + 4, b->height() / 2);
}

QList<QWidget*> leadCards(QWidget* root) {
  QList<QWidget*> out;
  for (QWidget* w : root->findChildren<QWidget*>())
    if (w->objectName().startsWith("leadCard:") && w->isVisible()) out << w;
  return out;
}

// A board far longer than the window.
QJsonObject longBoard(int students) {
  QJsonArray items;
  for (int i = 0; i < students; ++i)
    items.append(QJsonObject{{"studentId", QString("t-%1").arg(i)},
                             {"fullName", QString("O'quvchi %1").arg(i)},
                             {"stepId", 10 + i},
                             {"stepLabel", QString("%1-qadam").arg(10 + i)},
                             {"videoLabel", "Video 1/5"},
                             {"journalLabel", "Jurnal 3/8"},
                             {"isReady", i % 3 == 0}});
  return QJsonObject{{"total", students}, {"ready", (students + 2) / 3}, {"readyLabel", "tayyor"}, {"items", items}};
}

// A feed of several days with unread tiles all the way down.
QJsonObject longFeed() {
  QJsonArray groups;
  int n = 0;
  for (const char* day : {"Bugun", "Kecha", "15 dekabr", "14 dekabr"}) {
    QJsonArray items;
    for (int i = 0; i < 12; ++i, ++n)
      items.append(QJsonObject{{"id", QString("n-%1").arg(n)},
                               {"title", QString("Xabar %1").arg(n)},
                               {"body", "Mentor izohi"},
                               {"timeLabel", "09:00"},
                               {"isRead", false},
                               {"tone", "primary"},
                               {"icon", "✉"}});
    groups.append(QJsonObject{{"day", day}, {"items", items}});
  }
  return QJsonObject{{"groups", groups}, {"unread", n}, {"unreadLabel", QString("%1 ta yangi").arg(n)}, {"total", n}};
}

// A student call's answer from the local server, as the demo student gets it.
QJsonObject studentGet(const QString& path) {
  QNetworkAccessManager nam;
  auto call = [&](QNetworkReply* reply) {
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QJsonObject out = QJsonDocument::fromJson(reply->readAll()).object();
    delete reply;
    return out;
  };
  QNetworkRequest login{QUrl(gServer->apiBase() + "/auth/login")};
  login.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
  const QJsonObject session = call(nam.post(
      login, QJsonDocument(QJsonObject{{"phone", "+998900000005"}, {"password", "student123"}}).toJson()));
  QNetworkRequest get{QUrl(gServer->apiBase() + path)};
  get.setRawHeader("Authorization", "Bearer " + session.value("accessToken").toString().toUtf8());
  return call(nam.get(get));
}

}  // namespace

// A press turns only its own row busy and leaves the board where the user
// scrolled it, while the mark is sent and after the board reloads.
TEST_F(StudentPages, TeamLeadPressKeepsTheBoardAndItsScroll) {
  for (const int width : {1280, 480}) {
    SCOPED_TRACE(width);
    gServer->reset();
    gServer->fault({{"method", "GET"}, {"path", "/progress/team-lead"}, {"status", 200}, {"body", longBoard(40)}});
    Program p(QSize(width, 800));
    p.signIn();
    p.tab(kTeamLead);
    const QString form = width == 1280 ? "grid" : "cards";
    ASSERT_TRUE(waitUntil([&] { return p.lead() && p.lead()->shownForm() == form; }));
    auto list = [&] { return findVisible<LazyListView>(p.lead(), "teamLeadList"); };
    ASSERT_TRUE(waitUntil([&] { return list() && !leadCards(list()).isEmpty(); }));
    turns(40);  // the entrance is over
    QScrollBar* bar = list()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 600) << "the board is longer than the window";
    bar->setValue(bar->maximum() / 2);
    turns(10);
    const int scrolled = bar->value();
    const QList<QWidget*> before = leadCards(list());
    ASSERT_GE(before.size(), 2);
    QWidget* target = before[before.size() / 2];
    const QString id = target->objectName().mid(QString("leadCard:").size());

    // The mark is held a while by the server, then accepted.
    gServer->fault({{"method", "POST"}, {"path", "/progress/team-lead-check"}, {"status", 200},
                    {"body", QJsonObject{{"ok", true}}}, {"delayMs", 400}, {"times", 1}});
    gServer->clearLog();
    QTest::mouseClick(target->findChild<AppButton*>("readyButton"), Qt::LeftButton);
    EXPECT_EQ(p.lead()->busyStudent().value_or(""), id);
    turns(3);
    EXPECT_EQ(bar->value(), scrolled) << "the press keeps the scroll";
    const QList<QWidget*> during = leadCards(list());
    EXPECT_EQ(during, before) << "the same cards: nothing rebuilt";
    for (QWidget* c : during)
      EXPECT_EQ(c->findChild<AppButton*>("readyButton")->options().busy, c == target) << c->objectName().toStdString();

    ASSERT_TRUE(waitUntil([&] { return !p.snackText().isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return gServer->logOf("GET", "/progress/team-lead").size() == 1; })) << "the reload";
    ASSERT_TRUE(waitUntil([&] { return !p.lead()->busyStudent().has_value(); }));
    turns(10);
    EXPECT_EQ(list()->verticalScrollBar()->value(), scrolled) << "the reload keeps the scroll";
    const QList<QWidget*> after = leadCards(list());
    EXPECT_EQ(after.size(), before.size()) << "as many cards on show";
    for (QWidget* c : after) EXPECT_FALSE(c->findChild<AppButton*>("readyButton")->options().busy);
    for (FadeUp* f : list()->findChildren<FadeUp*>()) {
      if (f->isVisible()) {
        EXPECT_TRUE(f->settled()) << "no card enters again";
      }
    }
  }
}

// A tap on an unread tile deep in the feed: the feed reloads under the user's finger.
TEST_F(StudentPages, NotificationTapKeepsTheScroll) {
  for (const int width : {1280, 480}) {
    SCOPED_TRACE(width);
    gServer->reset();
    gServer->fault({{"method", "GET"}, {"path", "/notifications"}, {"status", 200}, {"body", longFeed()}});
    Program p(QSize(width, 800));
    p.signIn();
    p.student()->openNotifications();
    ASSERT_TRUE(waitUntil([&] {
      return p.notifications() && p.notifications()->bodyKind() == NotificationsScreen::BodyKind::list;
    }));
    auto list = [&] { return findVisible<LazyListView>(p.notifications(), "notificationsList"); };
    ASSERT_TRUE(waitUntil([&] { return list() && !p.notifications()->tiles().isEmpty(); }));
    turns(40);
    QScrollBar* bar = list()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 600) << "the feed is longer than the window";
    bar->setValue(bar->maximum() / 2);
    turns(10);
    const int scrolled = bar->value();
    NotificationTile* tile = nullptr;
    for (NotificationTile* t : p.notifications()->tiles())
      if (t->isVisible() && t->visibleRegion().boundingRect().height() == t->height()) tile = t;
    ASSERT_NE(tile, nullptr);
    const QString id = tile->row().id;
    gServer->fault({{"method", "PATCH"}, {"path", "/notifications/" + id + "/read"}, {"status", 200},
                    {"body", QJsonObject{{"ok", true}}}});
    gServer->clearLog();
    QTest::mouseClick(tile, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return gServer->logOf("GET", "/notifications").size() == 1; })) << "the feed again";
    ASSERT_TRUE(waitUntil([&] { return !p.notifications()->tiles().isEmpty(); }));
    turns(10);
    ASSERT_NE(list(), nullptr);
    EXPECT_EQ(list()->verticalScrollBar()->value(), scrolled) << "the reload keeps the place";
  }
}

// In a compact window "Hammasi o'qildi" shares the unread label's line: the
// two texts stand on one centre line (the button is 32 high, 44 when narrow).
TEST_F(StudentPages, MarkAllReadStandsLevelWithTheUnreadLabel) {
  const QJsonObject item{{"id", "u1"}, {"title", "Xabar"}, {"timeLabel", "09:00"}, {"isRead", false}};
  const QJsonObject feed{{"groups", QJsonArray{QJsonObject{{"day", "Bugun"}, {"items", QJsonArray{item}}}}},
                         {"unread", 17}, {"unreadLabel", "17 ta yangi"}, {"total", 1}};
  for (const int width : {480, 360}) {
    SCOPED_TRACE(width);
    gServer->reset();
    gServer->fault({{"method", "GET"}, {"path", "/notifications"}, {"status", 200}, {"body", feed}});
    Program p(QSize(width, 800));
    p.signIn();
    p.student()->openNotifications();
    ASSERT_TRUE(waitUntil([&] { return p.notifications() && p.notifications()->markAllButton(); }));
    turns(40);
    QWidget* header = p.notifications()->findChild<QWidget*>(QStringLiteral("notificationsHeader"));
    QWidget* label = p.notifications()->findChild<QWidget*>(QStringLiteral("unreadLabel"));
    QWidget* button = p.notifications()->markAllButton();
    ASSERT_TRUE(header && label && button);
    const QImage img = header->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // The centre of the rows holding ink inside a widget's place on the header.
    auto inkCentre = [&](QWidget* w) {
      const QRect r(w->mapTo(header, QPoint(0, 0)), w->size());
      const QRgb bg = img.pixel(r.left(), r.top());
      int top = -1, bottom = -1;
      for (int y = r.top(); y <= r.bottom() && y < img.height(); ++y)
        for (int x = r.left(); x <= r.right() && x < img.width(); ++x)
          if (std::abs(qRed(img.pixel(x, y)) - qRed(bg)) + std::abs(qGreen(img.pixel(x, y)) - qGreen(bg)) +
                  std::abs(qBlue(img.pixel(x, y)) - qBlue(bg)) > 90) {
            if (top < 0) top = y;
            bottom = y;
            break;
          }
      return top < 0 ? -100.0 : (top + bottom) / 2.0;
    };
    ASSERT_GT(button->height(), label->height()) << "the button's line is the taller";
    EXPECT_NEAR(inkCentre(button), inkCentre(label), 2.0);
  }
}

// While pressed, an unread tile (it has a tap) shrinks to 0.96 and shows the click cursor; a read one does neither.
TEST_F(StudentPages, AnUnreadTileShrinksWhilePressed) {
  auto item = [](const char* id, bool read) {
    return QJsonObject{{"id", id}, {"title", QString("Xabar ") + id}, {"body", "Mentor izohi"}, {"timeLabel", "09:00"},
                       {"isRead", read}, {"tone", "primary"}, {"icon", "✉"}};
  };
  const QJsonObject feed{{"groups", QJsonArray{QJsonObject{{"day", "Bugun"},
                                                           {"items", QJsonArray{item("u1", false), item("r1", true)}}}}},
                         {"unread", 1}, {"unreadLabel", "1 ta yangi"}, {"total", 2}};
  gServer->fault({{"method", "GET"}, {"path", "/notifications"}, {"status", 200}, {"body", feed}});
  Program p(QSize(1280, 800));
  p.signIn();
  p.student()->openNotifications();
  ASSERT_TRUE(waitUntil([&] { return p.notifications() && p.notifications()->tiles().size() == 2; }));
  turns(40);
  // What the tile is painted at: the product of the scales of the effects around it.
  auto paintedScale = [](QWidget* w) {
    double s = 1;
    for (; w; w = w->parentWidget())
      if (auto* fx = qobject_cast<AppFx*>(w->graphicsEffect())) s *= fx->scale();
    return s;
  };
  struct Row {
    const char* id;
    double pressed;
    Qt::CursorShape cursor;
  };
  for (const Row& r : {Row{"u1", 0.96, Qt::PointingHandCursor}, Row{"r1", 1.0, Qt::ArrowCursor}}) {
    SCOPED_TRACE(r.id);
    NotificationTile* tile = nullptr;
    for (NotificationTile* t : p.notifications()->tiles())
      if (t->row().id == r.id) tile = t;
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->cursor().shape(), r.cursor);
    EXPECT_DOUBLE_EQ(paintedScale(tile), 1.0) << "at rest";
    QTest::mousePress(tile, Qt::LeftButton);
    turns(20);
    EXPECT_NEAR(paintedScale(tile), r.pressed, 1e-6) << "while pressed";
    // Let go outside the tile: no tap, and the tile is back at full size.
    QTest::mouseRelease(tile, Qt::LeftButton, {}, QPoint(-20, -20));
    turns(20);
    EXPECT_DOUBLE_EQ(paintedScale(tile), 1.0) << "let go";
  }
  EXPECT_EQ(gServer->logOf("PATCH", "/notifications/u1/read").size(), 0) << "a press let go outside is no tap";
}

// Offline, the steps tab opened again from the cached answer lays itself out
// for its width at once: two panes at 1280, one column at 700.
TEST_F(StudentPages, OfflineStepsFollowTheirWidth) {
  for (const int width : {1280, 700}) {
    SCOPED_TRACE(width);
    gServer->reset();
    Program p(QSize(width, 800));
    p.signIn();
    ASSERT_TRUE(waitUntil([&] { return p.steps() && p.steps()->page(); }));
    auto service = p.container().read(offlineServiceProvider);
    ASSERT_TRUE(waitUntil([&] { return !service->refreshing(); }, 2000));
    p.tab(kJurnal);
    p.forceOffline.setValue(true);
    turns(10);
    gServer->clearLog();
    p.tab(kQadamlar);
    ASSERT_TRUE(waitUntil([&] { return p.steps() && p.steps()->page() && p.steps()->videoCard(); }));
    turns(10);
    EXPECT_EQ(p.steps()->twoPane(), width == 1280);
    EXPECT_EQ(gServer->logOf("GET", "/content/my-current").size(), 0) << "from the cached answer";
    p.save(QStringLiteral("student_steps_offline_%1.png").arg(width));
    p.forceOffline.setValue(false);
  }
}

// A sideways touchpad swipe moves to the next tab with one haptic; the pager
// is not moved again. A tab chosen in the navigation moves the pager.
TEST_F(StudentPages, ASwipeSelectsTheNextTab) {
  Program p(QSize(1280, 800));
  p.signIn();
  StudentTabPager* pager = p.student()->pager();
  ASSERT_NE(pager, nullptr);
  const int jumps = pager->jumps();
  AppHaptics::clearRecorded();
  touchpadSwipe(p.student()->page(), -600);
  EXPECT_EQ(p.student()->tab(), 1);
  EXPECT_EQ(p.student()->pageLabel(), "Foizim");
  EXPECT_EQ(pager->currentPage(), 1);
  EXPECT_EQ(pager->jumps(), jumps) << "the swipe moved it; nothing moves it again";
  EXPECT_EQ(AppHaptics::recorded(), QList<AppHapticKind>{AppHapticKind::selectionClick});

  // A vertical scroll is the page's; a swipe back returns; none goes before the first tab.
  touchpadSwipe(p.student()->page(), 0);
  EXPECT_EQ(p.student()->tab(), 1);
  touchpadSwipe(p.student()->page(), 600);
  EXPECT_EQ(p.student()->tab(), 0);
  touchpadSwipe(p.student()->page(), 600);
  EXPECT_EQ(p.student()->tab(), 0);
  EXPECT_EQ(AppHaptics::recorded().size(), 2);

  p.tab(kJurnal);
  EXPECT_EQ(pager->currentPage(), kJurnal);
  EXPECT_EQ(pager->jumps(), jumps + 1);

  // A finger dragged leftwards across the page: the next tab; a short drag does nothing.
  static QPointingDevice* finger = QTest::createTouchDevice();
  auto drag = [&](int dx) {
    QWidget* w = p.student()->page();
    QWindow* win = w->window()->windowHandle();
    const QPoint from = w->mapTo(w->window(), QPoint(w->width() / 2 + 100, w->height() / 2));
    QTest::touchEvent(win, finger).press(0, from, win);
    QTest::touchEvent(win, finger).move(0, from + QPoint(dx / 2, 0), win);
    QTest::touchEvent(win, finger).release(0, from + QPoint(dx, 0), win);
    turns();
  };
  drag(-20);
  EXPECT_EQ(p.student()->tab(), kJurnal);
  drag(-400);
  EXPECT_EQ(p.student()->tab(), kTeamLead);
  EXPECT_EQ(pager->jumps(), jumps + 1);
}

// The body is at most 720 wide until the window is expanded, then 1180.
TEST_F(StudentPages, TheBodyLimitFollowsTheWindowClass) {
  Program p(QSize(839, 800));
  p.signIn();
  struct Row {
    int window;
    int limit;
  };
  for (const Row r : {Row{839, 720}, Row{1400, 1180}, Row{700, 720}}) {
    p.resize(r.window);
    turns();
    EXPECT_LE(p.body()->width(), r.limit) << r.window;
    EXPECT_GT(p.body()->width(), r.limit - 140) << r.window << ": the body fills up to its limit";
  }
}

// "Yozish": violet, violet with a white circle while sending, grey once the hour is written.
TEST_F(StudentPages, TheComposerButtonColours) {
  const int device = QDateTime::currentDateTime().time().hour();
  const int hour = device == 11 ? 12 : 11;
  gServer->control("POST", "/clock", QJsonObject{{"hour", hour}});
  Program p(QSize(1280, 800));
  p.signIn();
  p.tab(kJurnal);
  ASSERT_TRUE(waitUntil([&] { return p.journal() && p.journal()->field(); }));
  auto button = [&] { return findVisible<AppButton>(p.journal(), "composerButton"); };
  EXPECT_EQ(buttonBody(button()), QColor::fromRgba(0xFF5B0EC7));
  turns(10);
  const int idleWidth = button()->width();
  const int fieldWidth = p.journal()->field()->width();
  gServer->fault({{"method", "POST"}, {"path", "/journal"}, {"kind", "delay"}, {"delayMs", 400}, {"times", 1}});
  QLineEdit* edit = p.journal()->field()->lineEdit();
  edit->setFocus();
  QTest::keyClicks(edit, "Kitob o'qidim");
  QTest::keyClick(edit, Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return button() && button()->options().busy; }));
  EXPECT_EQ(buttonBody(button()), QColor::fromRgba(0xFF5B0EC7)) << "still violet while sending";
  turns(3);
  EXPECT_EQ(button()->width(), idleWidth) << "the circle stands in place of the text: the button keeps its width";
  EXPECT_EQ(p.journal()->field()->width(), fieldWidth) << "the field keeps its width while sending";
  {
    const QImage img = button()->grab().toImage();
    int white = 0;
    for (int x = 0; x < img.width(); ++x)
      for (int y = 0; y < img.height(); ++y)
        if (img.pixelColor(x, y).lightness() > 240) ++white;
    EXPECT_GT(white, 10) << "a white progress circle";
  }
  ASSERT_TRUE(waitUntil([&] { return button() && button()->isDisabled() && !button()->options().busy; }));
  EXPECT_EQ(buttonBody(button()), QColor::fromRgba(0xFFE7E2F2)) << "grey once written";
}

// A refused entry: its message under the field, the text kept, and the field has the focus again to correct it
// (disabled while the entry went out, it once left the focus nowhere). Sent by Enter in the field and by Space on
// "Yozish".
TEST_F(StudentPages, ARefusedEntryGivesTheFieldItsFocusBack) {
  const int device = QDateTime::currentDateTime().time().hour();
  const int hour = device == 11 ? 12 : 11;
  gServer->control("POST", "/clock", QJsonObject{{"hour", hour}});
  Program p(QSize(1280, 800));
  p.signIn();
  p.tab(kJurnal);
  ASSERT_TRUE(waitUntil([&] { return p.journal() && p.journal()->field(); }));
  auto error = [&] { return findVisible<QWidget>(p.journal(), "journalError"); };
  auto fieldFocused = [&] { return p.journal()->field() && p.journal()->field()->lineEdit()->hasFocus(); };
  for (const bool byButton : {false, true}) {
    SCOPED_TRACE(byButton ? "Space on Yozish" : "Enter in the field");
    gServer->fault({{"method", "POST"}, {"path", "/journal"}, {"status", 422},
                    {"body", QJsonObject{{"message", "Yozuv juda qisqa"}}}, {"times", 1}});
    QLineEdit* edit = p.journal()->field()->lineEdit();
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, "Kitob");
    if (byButton) {
      auto* button = findVisible<AppButton>(p.journal(), "composerButton");
      ASSERT_NE(button, nullptr);
      button->setFocus();
      QTest::keyClick(button, Qt::Key_Space);
    } else {
      QTest::keyClick(edit, Qt::Key_Return);
    }
    ASSERT_TRUE(waitUntil([&] { return error() != nullptr; }));
    EXPECT_EQ(p.journal()->field()->text(), QStringLiteral("Kitob")) << "the text is kept";
    EXPECT_TRUE(waitUntil(fieldFocused)) << "focus on " << (QApplication::focusWidget()
                                                               ? QApplication::focusWidget()->metaObject()->className()
                                                               : "nothing");
    // The message closed: the next send starts clean.
    p.journal()->field()->setText(QString());
  }
}

// A change of connectivity reloads the rating: its placeholder shows until it answers.
TEST_F(StudentPages, TheRatingShowsItsPlaceholderWhenConnectivityChanges) {
  Program p(QSize(1280, 800));
  p.signIn();
  p.tab(kFoizim);
  auto rating = [&] { return findVisible<QWidget>(p.student(), "ratingCard"); };
  auto placeholder = [&] { return rating() && findVisible<SkeletonParagraph>(rating()) != nullptr; };
  auto rows = [&] { return rating() && !placeholder() && findVisible<QWidget>(rating(), "ratingBody"); };
  ASSERT_TRUE(waitUntil(rows));
  const qsizetype asked = gServer->logOf("GET", "/stats/rating").size();
  p.forceOffline.setValue(true);
  // The reload going offline starts has reached the server before the next
  // answer is held: on a slow machine it came later and took the hold.
  ASSERT_TRUE(waitUntil([&] { return gServer->logOf("GET", "/stats/rating").size() > asked && rows(); }));
  // Every rating answer held until the placeholder has been seen, however slow the machine.
  gServer->fault({{"method", "GET"}, {"path", "/stats/rating"}, {"kind", "delay"}, {"delayMs", 60000}});
  p.forceOffline.setValue(false);
  EXPECT_TRUE(waitUntil(placeholder)) << "back online: the rating reloads";
  gServer->control("DELETE", "/faults");
  gServer->control("POST", "/faults/release");
  EXPECT_TRUE(waitUntil(rows));
}

// The journal's day watches connectivity: a change shows its placeholder until the new day comes, as the other tabs do.
TEST_F(StudentPages, TheJournalShowsItsPlaceholderWhenConnectivityChanges) {
  Program p(QSize(1280, 800));
  p.signIn();
  p.tab(kJurnal);
  auto placeholder = [&] { return p.journal() && findVisible<QWidget>(p.journal(), "journalSkeleton") != nullptr; };
  auto day = [&] { return p.journal() && !placeholder() && findVisible<QWidget>(p.journal(), "journalHeader"); };
  ASSERT_TRUE(waitUntil(day));
  // Offline the day is built on the device; it is shown before the next answer is held.
  p.forceOffline.setValue(true);
  ASSERT_TRUE(waitUntil(day));
  // Every journal answer held until the placeholder has been seen, however slow the machine.
  gServer->fault({{"method", "GET"}, {"path", "/journal"}, {"kind", "delay"}, {"delayMs", 60000}});
  p.forceOffline.setValue(false);
  EXPECT_TRUE(waitUntil(placeholder)) << "back online: the journal reloads its day";
  gServer->control("DELETE", "/faults");
  gServer->control("POST", "/faults/release");
  EXPECT_TRUE(waitUntil(day));
}

// Long step labels wrap onto a second line of pills in a narrow window.
TEST_F(StudentPages, StepHeadPillsWrap) {
  QJsonObject page = studentGet("/content/my-current");
  QJsonObject step = page.value("step").toObject();
  ASSERT_FALSE(step.isEmpty());
  step.insert("kindLabel", "Dars va takrorlash mashg'uloti");
  step.insert("review", QJsonObject{{"label", "Takror: 1–12 qadamlar, so'zlar va iboralar"}});
  page.insert("step", step);
  gServer->fault({{"method", "GET"}, {"path", "/content/my-current"}, {"status", 200}, {"body", page}});
  Program p(QSize(480, 800));
  p.signIn();
  ASSERT_TRUE(waitUntil([&] { return p.steps() && findVisible<QWidget>(p.steps(), "stepPills"); }));
  turns(10);
  QWidget* pills = findVisible<QWidget>(p.steps(), "stepPills");
  QList<QWidget*> shown;
  for (QWidget* c : pills->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (c->isVisible()) shown << c;
  ASSERT_EQ(shown.size(), 2);
  EXPECT_GT(shown[1]->y(), shown[0]->y()) << "the second pill on a line of its own";
  for (QWidget* c : shown) EXPECT_LE(c->geometry().right(), pills->width()) << "nothing cut at the card's edge";
  p.save("student_step_pills_480.png");
}

// A payment card whose load failed takes no space: the second pane starts where the first does.
TEST_F(StudentPages, AFailedPaymentCardLeavesNoGap) {
  gServer->fault({{"method", "GET"}, {"path", "/payments/my"}, {"status", 500}, {"body", QJsonObject{{"message", "Xato"}}}});
  Program p(QSize(1280, 800));
  p.signIn();
  p.student()->selectTab(4);
  turns();
  auto info = [&] { return findVisible<QWidget>(p.student(), "infoCard"); };
  auto header = [&] { return findVisible<QWidget>(p.student(), "profileHeader"); };
  ASSERT_TRUE(waitUntil([&] { return info() && header(); }));
  ASSERT_TRUE(waitUntil([&] { return gServer->logOf("GET", "/payments/my").size() >= 1; }));
  turns(20);
  QWidget* top = p.student();
  EXPECT_FALSE(findVisible<QWidget>(top, "paymentCard")) << "no card";
  EXPECT_EQ(info()->mapTo(top, QPoint()).y(), header()->mapTo(top, QPoint()).y()) << "no gap above the info card";
}
