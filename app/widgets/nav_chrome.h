// The navigation chrome of every signed-in workspace. AppAdaptiveScaffold is
// the page frame: a bottom tab bar (or a drawer) on compact windows, a
// collapsed rail on medium ones, the extended rail or a given panel on
// expanded ones, an optional header above the body and a width limit on the
// body. The body sits under one fixed parent for the scaffold's life; only
// the navigation around it is swapped, so typed text, focus and scroll
// survive every change of window class. SideNav is the staff desks' purple or
// dark panel; AppBottomTabBar the compact student bar. Each navigation piece
// sits in a NavChrome, whose text scale follows the page's up to 1.3.
#pragma once

#include <QtCore/QPointer>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "theme/app_colors.h"
#include "theme/window_class.h"

class AppAnimation;
class AppModalCompletion;
class AppModalOverlay;
class AppText;
class FocusRing;
class FocusRingPainter;
class QScrollArea;
class QVBoxLayout;
class StaggeredColumn;

enum class SideNavBadgeTone { accent, danger };
// Red for danger, orange for anything else.
QColor badgeColor(SideNavBadgeTone tone);

// One destination: its name (tiles, rail, tabs and the page title), a 24-px
// icon and an optional short count shown as a pill ("0" is shown too).
struct SideNavItem {
  QString label;
  char16_t icon = 0;
  std::optional<QString> badge;
  SideNavBadgeTone badgeTone = SideNavBadgeTone::accent;
  bool operator==(const SideNavItem&) const = default;
};

enum class AppCompactNav { bottomBar, drawer };
enum class AppNavTone { light, brand, dark };

struct BottomTab {
  QString label;
  char16_t icon = 0;
};

// Screen-reader roles for the kit's painted controls: a button with a label
// and, when selectable, its selected state.
namespace AppA11y {
void markButton(QWidget* w, const QString& label);
void setSelected(QWidget* w, bool selected);
bool isSelected(const QWidget* w);
}  // namespace AppA11y

// Wraps one navigation component: its own text scale, min(page scale, 1.3),
// kept in step with the page's.
class NavChrome : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kMaxTextScale = 1.3;
  explicit NavChrome(QWidget* child, QWidget* parent = nullptr);
  QWidget* child() const { return child_; }
  double textScale() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  bool event(QEvent* e) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void follow();
  QWidget* child_;
};

// A painted control that answers a click, Enter or Space (a held key fires
// once) and carries the kit's focus ring; subclasses paint it and the ring.
// Without onTap it takes neither focus nor taps.
class TapControl : public QWidget {
  Q_OBJECT
 public:
  explicit TapControl(std::function<void()> onTap = {}, QWidget* parent = nullptr);
  ~TapControl() override;
  void setOnTap(std::function<void()> onTap);
  bool tappable() const { return bool(onTap_); }

 protected:
  const FocusRingPainter& focusRing() const { return *ring_; }
  void tap();
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent*) override;
  void focusOutEvent(QFocusEvent*) override;

 private:
  std::function<void()> onTap_;
  bool pressed_ = false;
  std::unique_ptr<FocusRingPainter> ring_;
};

// A horizontal list marks itself so that a pager around it leaves the
// sideways wheel and drags over it to the list.
void keepSidewaysGestures(QWidget* w);
// w or one of its parents below upTo (upTo excluded) is so marked.
bool keepsSidewaysGestures(const QWidget* w, const QWidget* upTo);

// A square icon button (the menu buttons of the rail and the desk header):
// at least 48 by 48, a tooltip, Enter/Space or a click call onTap.
class NavIconButton : public TapControl {
  Q_OBJECT
 public:
  NavIconButton(char16_t icon, QColor color, const QString& tooltip, std::function<void()> onTap,
                bool onDark = false, QWidget* parent = nullptr);
  void setColor(QColor c);
  void setOnDark(bool onDark);
  QSize sizeHint() const override { return {48, 48}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  char16_t icon_;
  QColor color_;
  bool onDark_;
};

// A panel tile: a section of SideNav or its exit tile. Painted, focusable,
// an accessible button; a section's says whether it is selected, an action's
// (the exit tile) is a plain button and is never selected.
class NavTile : public TapControl {
  Q_OBJECT
 public:
  enum class Kind { section, action };
  NavTile(const SideNavItem& item, bool selected, std::function<void()> onTap, Kind kind = Kind::section,
          QWidget* parent = nullptr);
  ~NavTile() override;
  void setItem(const SideNavItem& item);
  void setSelected(bool selected);
  const SideNavItem& item() const { return item_; }
  bool selected() const { return selected_; }
  bool hovered() const { return hovered_; }
  // The badge stands under the label (text scale above 1.05).
  bool badgeUnderLabel() const;
  // Current animated values, for tests.
  double opacity() const;
  double barHeight() const;
  QColor fill() const;
  QRectF badgeRect() const;
  QRectF labelRect() const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  bool event(QEvent* e) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  struct Geometry;
  Geometry geometryFor(double width) const;
  void animate();
  double scale() const;

  SideNavItem item_;
  Kind kind_;
  bool selected_;
  bool hovered_ = false;
  AppAnimation* opacity_;
  AppAnimation* fill_;  // the fill's white alpha: 0, 0.07 hovered, 0.16 selected
  AppAnimation* bar_;
};

// The staff desks' navigation panel, 232 wide: brand, section tiles fading up
// one after another, the signed-in person (or its skeleton) and "Chiqish".
class SideNav : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    QString roleLabel;
    std::vector<SideNavItem> items;
    int selectedIndex = 0;  // not clamped: an index outside selects no tile
    std::function<void(int)> onSelect;
    QString userName;
    std::optional<QString> userSubtitle;
    bool dark = false;
    std::function<void()> onLogout;
    bool loading = false;
  };
  static constexpr int kWidth = 232;

  explicit SideNav(Options options, QWidget* parent = nullptr);

  void setItems(const std::vector<SideNavItem>& items);
  void setSelectedIndex(int index);
  void setUser(const QString& name, const std::optional<QString>& subtitle, bool loading);
  void setOnSelect(std::function<void(int)> f) { options_.onSelect = std::move(f); }
  void setOnLogout(std::function<void()> f) { options_.onLogout = std::move(f); }
  const Options& options() const { return options_; }

  const std::vector<NavTile*>& tiles() const { return tiles_; }
  NavTile* exitTile() const { return exit_; }
  // The identity block, or its skeleton while loading.
  QWidget* identity() const { return identity_; }
  bool showsSkeleton() const { return options_.loading; }
  // The whole column scrolls (compact windows) rather than only the tiles.
  bool columnScrolls() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  bool event(QEvent* e) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void rebuildTiles();
  void rebuildIdentity();
  void fitColumn();

  Options options_;
  QScrollArea* outer_;
  QWidget* column_;
  QVBoxLayout* columnLayout_;
  QScrollArea* tilesScroll_;
  StaggeredColumn* tilesColumn_ = nullptr;
  std::vector<NavTile*> tiles_;
  QWidget* identitySlot_;
  QWidget* identity_ = nullptr;
  NavTile* exit_ = nullptr;
};

// One rail destination: icon (with badge) and label, beside (extended) or
// under (collapsed) the icon.
class NavRailDestination : public TapControl {
  Q_OBJECT
 public:
  NavRailDestination(const SideNavItem& item, QWidget* parent = nullptr);
  ~NavRailDestination() override;
  void setItem(const SideNavItem& item);
  void setSelected(bool selected);
  void setExtended(bool extended);
  void setTone(AppNavTone tone);
  const SideNavItem& item() const { return item_; }
  bool selected() const { return selected_; }
  bool extended() const { return extended_; }
  QColor foreground() const;
  int labelLines() const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;
  QSize sizeHint() const override;

 signals:
  void moveFocus(int delta);

 protected:
  void paintEvent(QPaintEvent*) override;
  void keyPressEvent(QKeyEvent* e) override;
  bool event(QEvent* e) override;

 private:
  double scale() const;
  SideNavItem item_;
  bool selected_ = false;
  bool extended_ = false;
  AppNavTone tone_ = AppNavTone::light;
};

// The rail, painted by the kit: 112 wide collapsed, 232 extended, coloured by
// tone, the selected index clamped to the items, an optional menu button.
class AppNavRail : public QWidget {
  Q_OBJECT
 public:
  AppNavRail(std::vector<SideNavItem> items, int selectedIndex, std::function<void(int)> onSelect,
             AppNavTone tone, QWidget* parent = nullptr);
  void setItems(const std::vector<SideNavItem>& items);
  void setSelectedIndex(int index);
  void setExtended(bool extended);
  void setMenu(std::function<void()> onMenu);  // none: no menu button
  void setOnSelect(std::function<void(int)> f) { onSelect_ = std::move(f); }
  bool extended() const { return extended_; }
  int selectedIndex() const;  // clamped
  NavIconButton* menuButton() const;  // none without a menu function
  const std::vector<NavRailDestination*>& destinations() const { return dests_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  bool event(QEvent* e) override;

 private:
  void rebuild();
  void place();
  void sync();

  std::vector<SideNavItem> items_;
  int selected_;
  std::function<void(int)> onSelect_;
  std::function<void()> onMenu_;
  AppNavTone tone_;
  bool extended_ = false;
  QScrollArea* scroll_;
  QWidget* column_;
  NavIconButton* menu_ = nullptr;
  std::vector<NavRailDestination*> dests_;
};

// The compact student bar: one equal-width tab per destination, 66 high.
class AppBottomTabBar : public QWidget {
  Q_OBJECT
 public:
  AppBottomTabBar(std::vector<BottomTab> tabs, int selectedIndex, std::function<void(int)> onSelect,
                  QWidget* parent = nullptr);
  ~AppBottomTabBar() override;
  void setTabs(const std::vector<BottomTab>& tabs);
  void setSelectedIndex(int index);
  void setOnSelect(std::function<void(int)> f) { onSelect_ = std::move(f); }
  // The focusable tab controls, in order.
  const std::vector<QWidget*>& tabs() const { return rings_; }
  // Indicator width of tab i (0..18, animated).
  double indicatorWidth(int i) const;
  QSize sizeHint() const override { return {360, 67}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  class Face;
  void rebuild();
  std::vector<BottomTab> tabs_;
  int selected_;
  std::function<void(int)> onSelect_;
  std::vector<QWidget*> rings_;
  std::vector<Face*> faces_;
  QWidget* anchor_ = nullptr;
};

// The page frame. See the file comment.
class AppAdaptiveScaffold : public QWidget {
  Q_OBJECT
 public:
  // Builds (or hands back) the header; openDrawer is empty unless the header
  // owns the way into the drawer (compact windows in the drawer form).
  using HeaderBuilder = std::function<QWidget*(std::function<void()> openDrawer)>;

  struct Options {
    std::vector<SideNavItem> items;  // at least one
    int selectedIndex = 0;
    std::function<void(int)> onSelect;  // rail and bottom bar choices
    QWidget* body = nullptr;            // owned; never reparented again
    AppCompactNav compactNav = AppCompactNav::bottomBar;
    AppNavTone tone = AppNavTone::light;
    QWidget* expandedNav = nullptr;          // owned; instead of the extended rail
    std::function<QWidget*()> drawerNav;     // the drawer's content, made at each opening
    HeaderBuilder header;
    double maxWidth = 1180;
    QColor background = QColor::fromRgba(AppColors::page);
  };

  explicit AppAdaptiveScaffold(Options options, QWidget* parent = nullptr);
  ~AppAdaptiveScaffold() override;

  void setItems(const std::vector<SideNavItem>& items);
  void setSelectedIndex(int index);
  void setMaxWidth(double maxWidth);
  // Asks the header builder again (the owner's header changed).
  void rebuildHeader();

  bool hasDrawer() const;
  void openDrawer();
  void closeDrawer();
  bool drawerOpen() const;
  // The drawer's content while it is open.
  QWidget* drawerContent() const;

  AppWindowClass windowClass() const;
  QWidget* body() const { return options_.body; }
  QWidget* bodyHolder() const { return holder_; }
  QWidget* header() const { return header_; }
  AppNavRail* rail() const { return rail_; }
  AppBottomTabBar* bottomBar() const { return bar_; }
  QWidget* expandedNav() const { return options_.expandedNav; }
  // The visible navigation component beside the body, or none.
  NavChrome* sideChrome() const;
  NavChrome* barChrome() const { return barChrome_; }
  const Options& options() const { return options_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  bool event(QEvent* e) override;

 private:
  void relayout();
  void refreshHeader(bool force);
  void selectFromShortcut(int index);

  Options options_;
  AppNavRail* rail_;
  NavChrome* railChrome_;
  NavChrome* expandedChrome_ = nullptr;
  AppBottomTabBar* bar_ = nullptr;
  NavChrome* barChrome_ = nullptr;
  QWidget* holder_;
  QWidget* header_ = nullptr;
  bool headerHasOpener_ = false;
  bool headerBuilt_ = false;
  std::shared_ptr<AppModalCompletion> drawer_;
  QPointer<AppModalOverlay> drawerOverlay_;
  QPointer<QWidget> drawerContent_;
};
