// The adaptive navigation chrome as a person meets it: the navigation that
// each window width shows, the body that survives the swaps, badges at text
// scales, out-of-range indices, the keyboard and the screen-reader roles.
#include <QtGui/QAccessible>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

#include "kit_support.h"
#include "theme/app_context.h"
#include "theme/app_icons.h"
#include "widgets/app_dialog.h"
#include "widgets/nav_chrome.h"
#include "widgets/page_states.h"

namespace {

// Positions matter to the tests: item 0 has the badge whose placement is measured, and item 4 is
// the last one that clamping can reach. The "0" on item 2 is text and so still a badge, unlike the
// items that have none.
std::vector<SideNavItem> fiveItems() {
  return {{"Navbat", AppIcons::home, QString("12"), SideNavBadgeTone::danger},
          {"O'quvchilar", AppIcons::person, std::nullopt, SideNavBadgeTone::accent},
          {"Natijalar", AppIcons::checkCircle, QString("0"), SideNavBadgeTone::accent},
          {"Sozlamalar", AppIcons::settings, std::nullopt, SideNavBadgeTone::accent},
          {"Bildirishnomalar", AppIcons::notifications, std::nullopt, SideNavBadgeTone::accent}};
}

// A body with a half-filled field in a scrolled list.
struct Body {
  // Created without a parent. The frame hands the scroll area to the scaffold as its body, and the
  // field goes with it through the content widget.
  QScrollArea* scroll = new QScrollArea;
  QLineEdit* edit = new QLineEdit;
  Body() {
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    // 900 px above and below the field make the content much taller than the 700 px window, so
    // there is a scroll position to lose when the navigation changes.
    col->addSpacing(900);
    col->addWidget(edit);
    col->addSpacing(900);
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
  }
};

// A desk-like or student-like frame in its own window.
struct Frame {
  // Owns the whole widget tree; the scaffold and body pointers only look into it. The callbacks
  // hold this Frame's address, so a Frame has to stay where it was built.
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  AppAdaptiveScaffold* scaffold = nullptr;
  Body body;
  // Collects choices from the rail, bar, panel and drawer alike, so a test can check both which
  // index was chosen and how many times.
  std::vector<int> chosen;
  int opened = 0;
  // The drawer's panel is made by a builder and belongs to the drawer, so this pointer has to
  // notice when the panel is destroyed.
  QPointer<SideNav> drawer;
  QPointer<NavIconButton> headerMenu;
  int selected = 0;

  Frame(AppCompactNav form, bool withDrawer, int width, std::vector<SideNavItem> items = fiveItems()) {
    AppAdaptiveScaffold::Options o;
    o.items = items;
    o.selectedIndex = 0;
    // The scaffold reports a choice and the owner answers with setSelectedIndex(). Leaving out
    // that answer would record the choice but not move the highlight.
    o.onSelect = [this](int i) {
      chosen.push_back(i);
      selected = i;
      scaffold->setSelectedIndex(i);
    };
    o.body = body.scroll;
    o.compactNav = form;
    o.tone = form == AppCompactNav::drawer ? AppNavTone::brand : AppNavTone::light;
    if (withDrawer) {
      o.expandedNav = new SideNav(panelOptions(items));
      // Captures the items by value because the builder runs long after the constructor's
      // parameter is gone. Each call makes a new panel.
      o.drawerNav = [this, items]() -> QWidget* {
        auto opts = panelOptions(items);
        // Replaces the plain recording callback, since a choice in the drawer also has to close
        // it. The drawer doesn't do that by itself.
        opts.onSelect = [this](int i) {
          chosen.push_back(i);
          scaffold->closeDrawer();
        };
        drawer = new SideNav(opts);
        return drawer.data();
      };
      o.header = [this](std::function<void()> open) -> QWidget* {
        auto* h = new QWidget;
        h->setMinimumHeight(48);
        headerMenu = new NavIconButton(AppIcons::menu, Qt::black, "Bo'limlar", open, false, h);
        // The opener is empty when the header has no drawer to open, so testing the function tells
        // whether the button should show.
        headerMenu->setVisible(bool(open));
        ++opened;
        return h;
      };
    }
    scaffold = new AppAdaptiveScaffold(std::move(o));
    auto* lay = new QVBoxLayout(window.get());
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(scaffold);
    resize(width);
    window->show();
    window->activateWindow();
    // Focus and shortcuts work only in the active window. Without this, the hasFocus() checks and
    // the key presses would depend on what else is on the desktop.
    QApplication::setActiveWindow(window.get());
    step(400);
  }
  SideNav::Options panelOptions(const std::vector<SideNavItem>& items) {
    SideNav::Options p;
    p.roleLabel = "TEACHER";
    p.items = items;
    p.selectedIndex = 0;
    // Only records. Unlike the scaffold's callback it doesn't move the selection, so a test that
    // needs the panel's highlight changed has to set it on the panel.
    p.onSelect = [this](int i) { chosen.push_back(i); };
    p.userName = "Ustoz Demo";
    p.userSubtitle = QString("Teacher");
    p.onLogout = [] {};
    return p;
  }
  void resize(int width, int height = 700) {
    window->resize(width, height);
    QApplication::processEvents();
    step(20);
  }
  // The cast is unchecked and holds because the constructor puts nothing but a SideNav there. A
  // frame without a drawer sets no expanded panel.
  SideNav* panel() const { return static_cast<SideNav*>(scaffold->expandedNav()); }
};

// Accepts null, so a form that has no bar or panel counts as not shown. isVisible() is also false
// when a parent is hidden.
bool shown(const QWidget* w) { return w && w->isVisible(); }

}  // namespace

TEST(NavChrome, DeskFrameFollowsTheWidthAndKeepsTheBody) {
  Frame f(AppCompactNav::drawer, true, 1100);
  QWidget* bodyParent = f.body.scroll->parentWidget();
  f.body.edit->setFocus();
  QTest::keyClicks(f.body.edit, "yarim");
  f.body.scroll->verticalScrollBar()->setValue(500);
  // Reads the position back because a scroll bar limits what it is given. The rows then compare
  // against what was really reached.
  const int scrolled = f.body.scroll->verticalScrollBar()->value();
  ASSERT_GT(scrolled, 0);

  struct Row {
    int width;
    const char* name;
    bool panel, rail, railMenu, headerOpener, drawer;
  };
  // The widths sit on both sides of each limit, 599/600 and 839/840, first growing and then
  // shrinking. One frame goes through all of them, so whatever a swap breaks stays broken for the
  // rows after it.
  const std::vector<Row> rows{
      {599, "compact: the header opens the drawer", false, false, false, true, true},
      {600, "medium: collapsed rail with the menu", false, true, true, false, true},
      {839, "still medium", false, true, true, false, true},
      {840, "expanded: the side panel", true, false, false, false, false},
      {839, "back to the rail", false, true, true, false, true},
      {600, "rail at 600", false, true, true, false, true},
      {599, "and the drawer again", false, false, false, true, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    f.resize(r.width);
    EXPECT_EQ(shown(f.panel()), r.panel);
    EXPECT_EQ(shown(f.scaffold->rail()), r.rail);
    if (r.rail) {
      EXPECT_FALSE(f.scaffold->rail()->extended());
    }
    EXPECT_EQ(f.scaffold->rail()->menuButton() != nullptr, r.railMenu);
    // Asks whether the button was hidden explicitly, which reflects the opener being empty, and
    // not whether it happens to be visible on screen.
    EXPECT_EQ(f.headerMenu && !f.headerMenu->isHidden(), r.headerOpener);
    EXPECT_EQ(f.scaffold->hasDrawer(), r.drawer);
    EXPECT_EQ(f.scaffold->bottomBar(), nullptr);
    // Reparenting would cost the field its focus and could reset the scroll position, so the
    // navigation has to be swapped around a body that stays put.
    EXPECT_EQ(f.body.scroll->parentWidget(), bodyParent) << "the body never moves";
    EXPECT_EQ(f.body.edit->text(), "yarim");
    EXPECT_TRUE(f.body.edit->hasFocus()) << "focus stays in the body";
    EXPECT_EQ(f.body.scroll->verticalScrollBar()->value(), scrolled);
  }
}

TEST(NavChrome, StudentFrameBottomBarRailAndExtendedRail) {
  Frame f(AppCompactNav::bottomBar, false, 599);
  struct Row {
    int width;
    const char* name;
    bool bar, rail, extended;
    int railWidth;
  };
  // The same rail has two forms: 112 px with labels under the icons from 600, and 232 px with
  // labels beside them from 840. The last row returns to the bar to show that the change can be
  // undone.
  const std::vector<Row> rows{
      {599, "the bar and no rail", true, false, false, 0},
      {600, "labels under the icons", false, true, false, 112},
      {840, "extended, 232 wide", false, true, true, 232},
      {599, "and back", true, false, false, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    f.resize(r.width);
    EXPECT_EQ(shown(f.scaffold->bottomBar()), r.bar);
    EXPECT_EQ(shown(f.scaffold->rail()), r.rail);
    EXPECT_EQ(f.scaffold->rail()->menuButton(), nullptr) << "no menu without a drawer";
    EXPECT_FALSE(f.scaffold->hasDrawer());
    if (r.rail) {
      EXPECT_EQ(f.scaffold->rail()->extended(), r.extended);
      EXPECT_EQ(f.scaffold->sideChrome()->width(), r.railWidth);
      EXPECT_EQ(f.scaffold->rail()->destinations()[0]->extended(), r.extended);
    }
    if (r.bar) {
      EXPECT_EQ(f.scaffold->bottomBar()->tabs().size(), 5u);
      // QRect::bottom() is the last row inside the rectangle, y + height - 1, so a bar that ends
      // the page gives height() - 1 and not height().
      EXPECT_EQ(f.scaffold->barChrome()->geometry().bottom(), f.scaffold->height() - 1) << "the bar ends the page";
      EXPECT_LE(f.scaffold->bodyHolder()->geometry().bottom(), f.scaffold->barChrome()->geometry().top());
    }
  }
  // The body holder is where the body lives in every form.
  EXPECT_EQ(f.body.scroll->parentWidget(), f.scaffold->bodyHolder());
}

TEST(NavChrome, BadgesAndTheTextScaleClamp) {
  struct Row {
    double pageScale;
    double navScale;
    bool under;
  };
  // Navigation follows the page's text scale only up to 1.3, so 2.0 is cut while 1.1 and 0.85 pass
  // through. The badge moves under the label as soon as the scale is above 1, not just when it
  // reaches the limit.
  const std::vector<Row> rows{{1.0, 1.0, false}, {1.1, 1.1, true}, {2.0, 1.3, true}, {0.85, 0.85, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.pageScale);
    Frame f(AppCompactNav::drawer, true, 1100);
    // Set on the window, above both the navigation and the body. That way one change shows that
    // the chrome limits the scale for its own tiles and leaves the body's alone.
    AppScope::of(f.window.get())->setTextScale(r.pageScale);
    step(20);
    NavTile* tile = f.panel()->tiles()[0];
    auto* chrome = f.scaffold->sideChrome();
    ASSERT_NE(chrome, nullptr);
    EXPECT_NEAR(chrome->textScale(), r.navScale, 1e-9);
    EXPECT_NEAR(AppContext::of(tile).textScale, r.navScale, 1e-9) << "tiles read the clamped scale";
    EXPECT_NEAR(AppContext::of(f.body.edit).textScale, r.pageScale, 1e-9) << "the body keeps the page's scale";
    EXPECT_EQ(tile->badgeUnderLabel(), r.under);
    const QRectF badge = tile->badgeRect(), label = tile->labelRect();
    if (r.under) {
      EXPECT_GE(badge.top(), label.bottom() + 1.9) << "the badge goes under the label";
    } else {
      EXPECT_GT(badge.left(), label.right()) << "the badge ends the row";
      EXPECT_NEAR(badge.center().y(), label.center().y(), 1.0);
    }
  }
}

TEST(NavChrome, AnIndexOutsideTheItems) {
  Frame f(AppCompactNav::drawer, true, 700);
  // Index 7 of five items is treated in two ways. The rail clamps it to 4 and highlights the last
  // destination, while the panel highlights nothing. At this width the panel is hidden, but it
  // still exists and can be asked.
  f.scaffold->setSelectedIndex(7);
  f.panel()->setSelectedIndex(7);
  step(200);
  const auto& dests = f.scaffold->rail()->destinations();
  EXPECT_EQ(f.scaffold->rail()->selectedIndex(), 4);
  for (size_t i = 0; i < dests.size(); ++i) EXPECT_EQ(dests[i]->selected(), i == 4) << i;
  for (NavTile* t : f.panel()->tiles()) EXPECT_FALSE(t->selected());
  f.scaffold->setSelectedIndex(-3);
  EXPECT_EQ(f.scaffold->rail()->selectedIndex(), 0);
}

TEST(NavChrome, TabReachesEveryDestinationBeforeTheBody) {
  Frame f(AppCompactNav::drawer, true, 1100);
  f.window->activateWindow();
  f.panel()->tiles()[0]->setFocus(Qt::TabFocusReason);
  // Starts with tile 0 and adds one entry per Tab, giving seven in all: five tiles at 0 to 4, the
  // exit tile at 5 and something in the body at 6.
  std::vector<QWidget*> seen{QApplication::focusWidget()};
  for (int i = 0; i < 6; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    seen.push_back(QApplication::focusWidget());
  }
  for (int i = 0; i < 5; ++i) EXPECT_EQ(seen[size_t(i)], f.panel()->tiles()[size_t(i)]) << "tile " << i;
  EXPECT_EQ(seen[5], f.panel()->exitTile());
  EXPECT_TRUE(f.scaffold->bodyHolder()->isAncestorOf(seen[6])) << "the body comes after the navigation";

  // Tiles rebuilt in place (a new section) keep the same order.
  auto more = fiveItems();
  more.push_back({"Hisobot", AppIcons::info, std::nullopt, SideNavBadgeTone::accent});
  // New widgets normally join the end of the tab chain, which would put rebuilt tiles after the
  // exit tile or even the body. The panel has to restore the order itself, and the walk below
  // checks it through all six tiles.
  f.panel()->setItems(more);
  QApplication::processEvents();
  f.panel()->tiles()[0]->setFocus(Qt::TabFocusReason);
  for (int i = 1; i < 6; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), f.panel()->tiles()[size_t(i)]) << "rebuilt tile " << i;
  }
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), f.panel()->exitTile());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_TRUE(f.scaffold->bodyHolder()->isAncestorOf(QApplication::focusWidget()));

  // A second frame with the bottom bar, for the same walk along its tabs.
  Frame s(AppCompactNav::bottomBar, false, 599);
  s.window->activateWindow();
  s.scaffold->bottomBar()->tabs()[0]->setFocus(Qt::TabFocusReason);
  for (int i = 1; i < 5; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), s.scaffold->bottomBar()->tabs()[size_t(i)]) << "tab " << i;
  }
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  // Four Tabs crossed the whole bar, yet only one choice is recorded: moving the focus doesn't
  // select, Return does.
  EXPECT_EQ(s.chosen, std::vector<int>({4}));
}

TEST(NavChrome, RailKeysAndControlDigits) {
  Frame f(AppCompactNav::bottomBar, false, 700);
  f.window->activateWindow();
  const auto& dests = f.scaffold->rail()->destinations();
  dests[0]->setFocus(Qt::TabFocusReason);
  QTest::keyClick(dests[0], Qt::Key_Down);
  EXPECT_EQ(QApplication::focusWidget(), dests[1]);
  QTest::keyClick(dests[1], Qt::Key_Down);
  QTest::keyClick(dests[2], Qt::Key_Up);
  EXPECT_EQ(QApplication::focusWidget(), dests[1]);
  // Sent to the first destination while the second holds the focus. An Up key that wrapped round
  // would move the focus to the last one, so its staying put shows that the list has an end.
  QTest::keyClick(dests[0], Qt::Key_Up);  // the first has nothing above
  EXPECT_EQ(QApplication::focusWidget(), dests[1]);
  // A held key chooses once.
  key(dests[1], Qt::Key_Space);
  // The last argument marks the press as an automatic repeat. Holding Space sends many of these,
  // and each would choose again if they weren't filtered out.
  key(dests[1], Qt::Key_Space, true);
  key(dests[1], Qt::Key_Space, true);
  EXPECT_EQ(f.chosen, std::vector<int>({1}));
  QTest::keyClick(dests[1], Qt::Key_Return);
  EXPECT_EQ(f.chosen.size(), 2u);

  f.chosen.clear();
  // The digits count from 1, so Control+3 chooses index 2. The key goes to the window and not to a
  // destination, since the shortcut has to work wherever the focus is.
  QTest::keyClick(f.window.get(), Qt::Key_3, Qt::ControlModifier);
  EXPECT_EQ(f.chosen, std::vector<int>({2}));
  EXPECT_TRUE(dests[2]->selected());
  // Control+9 would mean index 8. With five items it is ignored, not clamped to the last one as
  // setSelectedIndex() does on the rail.
  QTest::keyClick(f.window.get(), Qt::Key_9, Qt::ControlModifier);  // only five
  EXPECT_EQ(f.chosen, std::vector<int>({2}));

  // Never under a modal.
  auto pending = showAppDialog<int>(f.scaffold, [](AppModalCloser<int>) { return new QWidget; });
  QApplication::processEvents();
  ASSERT_TRUE(AppModal::isOpen(f.window.get()));
  // Sent to whatever has the focus under the dialog, or to the window if nothing has. Control+1
  // names a valid item, so only the open modal can be the reason it does nothing.
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : f.window.get(), Qt::Key_1,
                  Qt::ControlModifier);
  EXPECT_EQ(f.chosen, std::vector<int>({2}));
  AppModal::dismissTop(f.window.get());
  QApplication::processEvents();
}

TEST(NavChrome, DrawerOpensFromTheMenuAndClosesOnAChoiceOrEscape) {
  Frame f(AppCompactNav::drawer, true, 700);
  NavIconButton* menu = f.scaffold->rail()->menuButton();
  ASSERT_NE(menu, nullptr);
  QTest::mouseClick(menu, Qt::LeftButton);
  step(400);
  ASSERT_TRUE(f.scaffold->drawerOpen());
  AppModalOverlay* ov = AppModal::top(f.window.get());
  ASSERT_NE(ov, nullptr);
  EXPECT_EQ(ov->form(), AppModalForm::drawer);
  // The drawer lies against the left edge, as wide as the side panel and as tall as the window. It
  // is measured after 400 ms because its slide has to be over first.
  EXPECT_EQ(ov->surfaceGeometry(), QRect(0, 0, 232, f.window->height()));
  ASSERT_TRUE(f.drawer);
  QTest::mouseClick(f.drawer->tiles()[2], Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_FALSE(f.scaffold->drawerOpen()) << "a choice closes the drawer";
  EXPECT_EQ(f.chosen, std::vector<int>({2}));

  f.scaffold->openDrawer();
  step(400);
  ASSERT_TRUE(f.scaffold->drawerOpen());
  // Sent to the focused widget, so it also relies on the drawer taking the focus when it opens.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_FALSE(f.scaffold->drawerOpen()) << "Escape closes it";

  // Widening to the panel drops the drawer.
  f.scaffold->openDrawer();
  // The drawer is still sliding in when the window grows to 1000, where the fixed panel takes
  // over. It has to close even from the middle of its opening, or the same navigation would show
  // twice.
  step(50);
  f.resize(1000);
  EXPECT_FALSE(f.scaffold->drawerOpen());
}

TEST(NavChrome, TilesAndTabsAreSelectableButtons) {
  Frame f(AppCompactNav::bottomBar, false, 599);
  for (size_t i = 0; i < 2; ++i) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(f.scaffold->bottomBar()->tabs()[i]);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::Button);
    EXPECT_EQ(a->text(QAccessible::Name), fiveItems()[i].label);
    // A screen reader learns the selection from the checked state, so exactly the selected tab may
    // report it. The highlight alone would say nothing to it.
    EXPECT_EQ(bool(a->state().checked), i == 0);
  }
  SideNav nav(Frame(AppCompactNav::drawer, true, 1100).panelOptions(fiveItems()));
  QAccessibleInterface* tile = QAccessible::queryAccessibleInterface(nav.tiles()[0]);
  EXPECT_EQ(tile->role(), QAccessible::Button);
  EXPECT_TRUE(tile->state().checked);
  EXPECT_EQ(tile->text(QAccessible::Name), "Navbat");
  nav.setSelectedIndex(1);
  // Asks for the state again after the change: the old tile has to lose its mark as well as the
  // new one gain it.
  EXPECT_FALSE(QAccessible::queryAccessibleInterface(nav.tiles()[0])->state().checked);
  EXPECT_TRUE(QAccessible::queryAccessibleInterface(nav.tiles()[1])->state().checked);
}

TEST(NavChrome, SelectionAndHoverAnimateUnlessMotionIsReduced) {
  for (bool reduce : {false, true}) {
    SCOPED_TRACE(reduce ? "reduced" : "animated");
    Frame f(AppCompactNav::bottomBar, false, 599);
    SideNav nav(f.panelOptions(fiveItems()));
    // The panel is a window of its own here, outside the frame's window, so the setting has to be
    // given to both.
    AppScope::of(&nav)->setReduceMotion(reduce);
    AppScope::of(f.window.get())->setReduceMotion(reduce);
    nav.resize(232, 600);
    nav.show();
    step(400);
    NavTile* t = nav.tiles()[1];
    nav.setSelectedIndex(1);
    f.scaffold->setSelectedIndex(1);
    QApplication::processEvents();
    if (reduce) {
      EXPECT_DOUBLE_EQ(t->barHeight(), 18);
      EXPECT_DOUBLE_EQ(t->opacity(), 1);
      EXPECT_DOUBLE_EQ(f.scaffold->bottomBar()->indicatorWidth(1), 18);
    } else {
      // Right after the change the bar has hardly begun to grow. At 75 ms it is between 1 and 17,
      // and by 175 ms it has its full 18. The three checks together tell an animation from a jump
      // or a late start.
      EXPECT_LT(t->barHeight(), 1);
      EXPECT_LT(f.scaffold->bottomBar()->indicatorWidth(1), 1);
      step(75);
      EXPECT_GT(t->barHeight(), 1);
      EXPECT_LT(t->barHeight(), 17);
      step(100);
      EXPECT_DOUBLE_EQ(t->barHeight(), 18);
      EXPECT_DOUBLE_EQ(f.scaffold->bottomBar()->indicatorWidth(1), 18);
    }
    NavTile* other = nav.tiles()[3];
    hover(other, true);
    // With motion reduced no time is allowed to pass, so the new value has to be there at once.
    if (!reduce) step(200);
    EXPECT_DOUBLE_EQ(other->opacity(), 1);
    // The hover fill is 7 percent opaque: 0.07 × 255 = 17.85, which rounds to an alpha of 18.
    EXPECT_EQ(other->fill().alpha(), qRound(0.07 * 255));
    hover(other, false);
    if (!reduce) step(200);
    EXPECT_DOUBLE_EQ(other->opacity(), 0.72);
  }
}

TEST(NavChrome, PanelTapsAndExitTile) {
  std::vector<int> chosen;
  int logouts = 0;
  SideNav::Options o;
  o.roleLabel = "FILIAL ADMINI";
  o.items = fiveItems();
  o.onSelect = [&](int i) { chosen.push_back(i); };
  o.onLogout = [&] { ++logouts; };
  o.userName = "Admin";
  // Loading replaces only the identity block. The tiles and the exit tile have to keep working, so
  // that a person whose profile never arrives can still log out.
  o.loading = true;
  SideNav nav(o);
  nav.resize(232, 700);
  nav.show();
  step(400);
  EXPECT_TRUE(nav.showsSkeleton());
  EXPECT_NE(qobject_cast<SkeletonIdentity*>(nav.identity()), nullptr) << "the dark identity skeleton";
  QTest::mouseClick(nav.tiles()[3], Qt::LeftButton);
  QTest::mouseClick(nav.exitTile(), Qt::LeftButton);
  EXPECT_EQ(chosen, std::vector<int>({3}));
  EXPECT_EQ(logouts, 1) << "the exit tile works while the identity loads";
  nav.exitTile()->setFocus();
  key(nav.exitTile(), Qt::Key_Return);
  EXPECT_EQ(logouts, 2);
  // Without a subtitle the identity is one line, its tooltip and label the name.
  nav.setUser("Admin Demo", std::nullopt, false);
  QWidget* text = nav.identity()->findChildren<QWidget*>().back()->parentWidget();
  bool found = false;
  for (QWidget* w : nav.identity()->findChildren<QWidget*>()) {
    // Finds the identity's text by its tooltip, the one property the test can rely on without
    // knowing how the block is built.
    if (w->toolTip().isEmpty()) continue;
    found = true;
    EXPECT_EQ(w->toolTip(), "Admin Demo");
    EXPECT_EQ(w->accessibleName(), "Admin Demo");
  }
  // The loop would pass silently if no widget had a tooltip, so at least one has to be found.
  EXPECT_TRUE(found);
  Q_UNUSED(text);
  nav.setUser("Admin Demo", QString("Filial admini · Chilonzor"), false);
  for (QWidget* w : nav.identity()->findChildren<QWidget*>()) {
    if (w->toolTip().isEmpty()) continue;
    // The tooltip puts the subtitle on a second line, while the spoken name joins both with a dot
    // so that it reads as one phrase.
    EXPECT_EQ(w->toolTip(), "Admin Demo\nFilial admini · Chilonzor");
    EXPECT_EQ(w->accessibleName(), "Admin Demo · Filial admini · Chilonzor");
  }
}

TEST(NavChrome, ShortCompactWindowsScrollThePanelWhole) {
  struct Row {
    int width;
    bool whole;
  };
  // Both windows are 320 px high, so the width alone decides. In a compact one the whole column
  // scrolls; in a wide one the identity and exit tile stay in place and only the tiles scroll.
  for (const Row& r : std::vector<Row>{{480, true}, {1000, false}}) {
    SCOPED_TRACE(r.width);
    QWidget window;
    Frame f(AppCompactNav::drawer, true, 1100);
    auto* nav = new SideNav(f.panelOptions(fiveItems()), &window);
    window.resize(r.width, 320);
    nav->setGeometry(0, 0, SideNav::kWidth, 320);
    window.show();
    step(400);
    EXPECT_EQ(nav->columnScrolls(), r.whole);
    // The tiles' own scroll area: given the tiles' full height when the whole
    // column scrolls, else free to shrink and scroll the tiles alone.
    QScrollArea* tiles = nullptr;
    // When the whole column scrolls there can be one scroll area inside another, and both contain
    // the tiles. The last match is kept, which is the inner one when the outer is listed first.
    for (auto* s : nav->findChildren<QScrollArea*>())
      if (s->isAncestorOf(nav->tiles()[0])) tiles = s;
    ASSERT_NE(tiles, nullptr);
    if (r.whole) {
      // Five tiles of at least 44 px with four gaps of 4 px make 236. A smaller minimum would let
      // the inner area shrink and scroll inside the scrolling column.
      EXPECT_GE(tiles->minimumHeight(), 5 * 44 + 4 * 4);
    } else {
      EXPECT_LE(tiles->minimumHeight(), 1);
    }
  }
}
