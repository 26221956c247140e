// The section list and the values it is made of. A page describes its list
// as LazyItems (values, not widgets): a widget factory, an adopted widget
// (built once by the page, e.g. a form whose typed text must survive), a fade
// around an item, or a LazyBlock that the list may cut into pieces (table
// rows, rows of cards) so that only what is on screen is built.
#pragma once

#include <QtCore/QMarginsF>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtWidgets/QAbstractScrollArea>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "theme/app_context.h"

class AppAnimation;
class LazyBlock;
class LazyListView;

// One child of a section list.
class LazyItem {
 public:
  enum class Kind { empty, widget, adopted, fade, block };

  LazyItem() = default;
  // Built each time it comes into view; destroyed when it leaves.
  static LazyItem widget(std::function<QWidget*()> build);
  // The page's own widget, shown as it is (the list becomes its parent).
  static LazyItem adopt(QWidget* widget);
  // The entrance of a card or block (FadeUp): 280 ms, rising `distance` px.
  static LazyItem fadeUp(LazyItem child, std::chrono::milliseconds delay = {}, double distance = 10);
  // A block; any shared_ptr to a LazyBlock subclass converts.
  template <class B, class = std::enable_if_t<std::is_base_of_v<LazyBlock, B>>>
  LazyItem(std::shared_ptr<B> block) : LazyItem(std::shared_ptr<const LazyBlock>(std::move(block)), 0) {}

  Kind kind() const;
  // For kind block: the block; for kind fade: the child item.
  const std::shared_ptr<const LazyBlock>& block() const;
  const LazyItem& child() const;
  std::chrono::milliseconds delay() const;
  double distance() const;
  QWidget* adopted() const;
  const std::function<QWidget*()>& factory() const;

 private:
  struct Data;
  LazyItem(std::shared_ptr<const LazyBlock> block, int);
  std::shared_ptr<const Data> d_;
};

// A component that a LazyListView may split into pieces. Outside a list (or
// when pieceCount answers none) it is built whole with build().
class LazyBlock : public std::enable_shared_from_this<LazyBlock> {
 public:
  virtual ~LazyBlock() = default;

  // The block to use; itself unless a subclass says otherwise.
  virtual std::shared_ptr<const LazyBlock> resolve() const { return shared_from_this(); }
  // Pieces at this content width; none: not split.
  virtual std::optional<int> pieceCount(const AppContextData& ctx, double width) const = 0;
  virtual QWidget* buildPiece(const AppContextData& ctx, int index, double width) const = 0;
  // The whole block as one widget (it follows its own width).
  virtual QWidget* build(const AppContextData& ctx) const = 0;

  // Pooling: pieces of one non-empty kind may be rebound to another index of
  // the same block kind instead of being built again; false means "build anew".
  virtual QString recycleKind(const AppContextData&, int /*index*/, double /*width*/) const { return {}; }
  virtual bool rebindPiece(QWidget* /*piece*/, const AppContextData&, int /*index*/, double /*width*/) const {
    return false;
  }
  // Whether a piece built at `builtWidth` still stands at `width` as it is
  // (it follows its own width); false means "build anew".
  virtual bool pieceFits(const AppContextData&, int /*index*/, double /*builtWidth*/, double /*width*/) const {
    return false;
  }
};

// A block whose real block is made from the page's data when first needed.
class LazyBlockBuilder : public LazyBlock {
 public:
  LazyBlockBuilder() = default;
  explicit LazyBlockBuilder(std::function<std::shared_ptr<const LazyBlock>()> make) : make_(std::move(make)) {}

  virtual std::shared_ptr<const LazyBlock> buildBlock() const;
  std::shared_ptr<const LazyBlock> resolve() const override;
  std::optional<int> pieceCount(const AppContextData& ctx, double width) const override;
  QWidget* buildPiece(const AppContextData& ctx, int index, double width) const override;
  QWidget* build(const AppContextData& ctx) const override;

 private:
  std::function<std::shared_ptr<const LazyBlock>()> make_;
  mutable std::shared_ptr<const LazyBlock> made_;
};

// A group: inside a list each child is walked as if it stood in the list
// itself; alone it is a column stretching its children across the width.
class LazyColumn : public LazyBlock {
 public:
  explicit LazyColumn(std::vector<LazyItem> children) : children_(std::move(children)) {}
  const std::vector<LazyItem>& children() const { return children_; }

  std::optional<int> pieceCount(const AppContextData&, double) const override { return std::nullopt; }
  QWidget* buildPiece(const AppContextData& ctx, int index, double width) const override;
  QWidget* build(const AppContextData& ctx) const override;

 private:
  std::vector<LazyItem> children_;
};

// Any item built whole, as it would stand outside a lazy list. An adopted
// widget is handed back as it is; an empty item gives nullptr.
QWidget* buildLazyItem(const LazyItem& item, const AppContextData& ctx);

// The walk of a list's children into entries: pure, it builds nothing.
struct LazyFlat {
  struct Fade {
    QString key;  // the position where the fade stood ("2", "2/0", ...)
    std::chrono::milliseconds delay{};
    double distance = 10;
  };
  // The fades (outermost first) and groups that enclose an owner.
  struct Scope {
    std::vector<Fade> fades;
    std::vector<QString> groups;
  };
  // One item at one position: either shown as it stands (block empty) or a
  // resolved block cut into `pieces`.
  struct Owner {
    QString key;
    LazyItem item;
    std::shared_ptr<const LazyBlock> block;
    int pieces = 0;
    int scope = 0;
  };
  struct Entry {
    int owner = 0;
    int piece = -1;  // -1: the owner's item as it stands
  };
  std::vector<Owner> owners;
  std::vector<Entry> entries;
  std::vector<Scope> scopes;
  std::map<QString, std::vector<Fade>> groupFades;
  std::set<QString> fadeKeys;
  std::set<QString> groupKeys;

  // The key of an entry: the owner's key, plus "#piece" for a piece.
  QString entryKey(int entry) const;
};

// The section's scrolling list. It builds only the entries in the viewport
// and about 250 px around it; table and card rows that leave are pooled and
// rebound to the rows that enter, other pieces are destroyed (adopted widgets
// are hidden), and the piece holding focus is kept (a rebuild of the walk
// hands that focus to the list first). A new width keeps the pieces that
// still fit it: a scroll bar that comes and goes must not rebuild them. Heights are cached per
// key and width, unbuilt ones estimated; a re-measure above keeps the first
// visible entry still. What is on screen is built at once; new pieces in the
// margin around it within a share of the frame (buildBudgetMs). Fades around blocks and inside
// groups are driven by controllers of the list, one per position, so a long
// table slides in once.
class LazyListView : public QAbstractScrollArea {
  Q_OBJECT
 public:
  static constexpr int overscan = 250;
  // A layout builds new margin pieces for this long at most (one is always
  // built); the rest follow on the next turns. What is on screen never waits,
  // so the screen shows no hole, however slow the machine. layoutNow and
  // showEntry build all.
  static constexpr int buildBudgetMs = 3;

  // Without a padding the list follows pagePadding of its context.
  explicit LazyListView(std::vector<LazyItem> children = {}, std::optional<QMarginsF> padding = std::nullopt,
                        QWidget* parent = nullptr);
  ~LazyListView() override;

  void setChildren(std::vector<LazyItem> children);
  const std::vector<LazyItem>& children() const { return children_; }
  void setPadding(std::optional<QMarginsF> padding);
  QMarginsF padding() const;
  double contentWidth() const;

  static LazyFlat flatten(const std::vector<LazyItem>& children, const AppContextData& ctx, double width);

  // What is built and where.
  int entryCount() const;
  int builtCount() const { return int(built_.size()); }
  std::vector<int> builtEntries() const;
  QWidget* pieceAt(int entry) const;
  int entryOf(const QWidget* descendant) const;  // -1 when not inside a built piece
  int entryTop(int entry) const;                 // content y, padding included
  int entryHeight(int entry) const;
  int contentHeight() const;
  const LazyFlat& flat() const { return flat_; }

  // Fade controllers, by fade key.
  int fadeControllerCount() const { return int(fades_.size()); }
  const AppAnimation* fadeController(const QString& key) const;

  // Scrolls so that `entry` is built and shown (at the top when it must move).
  void showEntry(int entry);
  // The content y of a widget inside a built piece, -1 when not inside one.
  int contentYOf(const QWidget* descendant) const;
  // Lays out now instead of at the end of the turn.
  void layoutNow();
  // Where Tab (next) or Shift+Tab goes from `after` inside the list, built and
  // scrolled to; from nothing: the list's first (or last) control. Nothing at
  // the list's end: Tab leaves it.
  QWidget* tabTarget(QWidget* after, bool next);

 signals:
  void laidOut();

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void scrollContentsBy(int dx, int dy) override;
  bool viewportEvent(QEvent* e) override;
  bool event(QEvent* e) override;
  bool focusNextPrevChild(bool next) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  struct Built {
    QPointer<QWidget> widget;
    QString recycle;  // pool kind; empty: destroyed when it leaves
    bool adopted = false;
    std::vector<QString> fades;
    QString topFade;  // key of a card's own FadeUp
  };
  struct FadeCtl {
    AppAnimation* anim = nullptr;
    double distance = 10;
  };
  struct Heights {
    int width = -1;
    std::vector<int> h;      // -1: not measured
    std::vector<int> prior;  // at the last width: the estimates until measured at this one
    double sum = 0;          // of the measured ones
    int count = 0;
  };

  void ensureFlat();
  void followTheme();
  void relayout(bool whole = false);
  void scheduleLayout();
  void recomputeOffsets();
  int measured(int entry) const;
  int estimate(int entry) const;
  void setMeasured(int entry, int h);
  QWidget* buildEntry(int entry);
  void releaseEntry(int entry, bool allowPool);
  void drop(const Built& b, bool allowPool);
  std::map<QString, Built> releaseAll(bool keepWhole, double newWidth);
  void startGroup(const QString& key);
  FadeCtl& fadeFor(const LazyFlat::Fade& fade);
  void applyFades(int entry);
  void fadeFrame(const QString& key);
  void relinkTabOrder();
  int firstEntryBelow(int y) const;
  QWidget* adoptedWrapper(const LazyFlat::Owner& owner, bool fade);
  QWidget* focusTarget(int fromEntry, bool next, QWidget* after);
  // Keeps the focus on the list while a piece holding it goes; it goes back
  // after the layout when that control stands again.
  void holdFocus();

  std::vector<LazyItem> children_;
  std::optional<QMarginsF> padding_;
  LazyFlat flat_;
  bool flatDirty_ = true;
  double flatWidth_ = -1;
  std::vector<int> offsets_;  // entries + 1, from the content top (padding excluded)
  std::unordered_map<QString, Heights> heights_;
  std::vector<Heights*> ownerHeights_;  // by owner of the current walk
  double measuredSum_ = 0;
  int measuredCount_ = 0;
  std::map<int, Built> built_;
  std::multimap<QString, QPointer<QWidget>> pool_;
  std::map<QString, FadeCtl> fades_;
  std::set<QString> startedGroups_;
  std::set<QString> playedTopFades_;
  std::map<QWidget*, QPointer<QWidget>> adoptedWrappers_;
  std::vector<QPointer<QWidget>> adopted_;
  bool inLayout_ = false;
  bool rebuilding_ = false;  // ensureFlat is releasing or walking
  int pendingShow_ = -1;     // showEntry asked for during a rebuild
  bool remeasure_ = false;
  bool layoutPosted_ = false;
  std::vector<int> lastBuiltOrder_;
  QPointer<QWidget> focusKept_;
  bool focusKeptRing_ = false;
};
