#include "widgets/lazy_list.h"
#include "widgets/scroll_surface.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <typeinfo>
#include <utility>

#include "theme/app_motion.h"
#include "theme/app_responsive.h"
#include "widgets/app_fx.h"
#include "widgets/focus_keeper.h"

#include "widgets/motion.h"
#include "widgets/retire.h"

struct LazyItem::Data {
  Kind kind = Kind::empty;
  std::function<QWidget*()> factory;
  QPointer<QWidget> adopted;
  std::shared_ptr<const LazyBlock> block;
  LazyItem child;
  std::chrono::milliseconds delay{};
  double distance = 10;
};

namespace {
const std::shared_ptr<const LazyBlock>& noBlock() {
  static const std::shared_ptr<const LazyBlock> none;
  return none;
}
const std::function<QWidget*()>& noFactory() {
  static const std::function<QWidget*()> none;
  return none;
}
}  // namespace

LazyItem::LazyItem(std::shared_ptr<const LazyBlock> block, int) {
  auto d = std::make_shared<Data>();
  d->kind = block ? Kind::block : Kind::empty;
  d->block = std::move(block);
  d_ = std::move(d);
}

LazyItem LazyItem::widget(std::function<QWidget*()> build) {
  LazyItem it;
  auto d = std::make_shared<Data>();
  d->kind = build ? Kind::widget : Kind::empty;
  d->factory = std::move(build);
  it.d_ = std::move(d);
  return it;
}

LazyItem LazyItem::adopt(QWidget* widget) {
  LazyItem it;
  auto d = std::make_shared<Data>();
  d->kind = widget ? Kind::adopted : Kind::empty;
  d->adopted = widget;
  it.d_ = std::move(d);
  return it;
}

LazyItem LazyItem::fadeUp(LazyItem child, std::chrono::milliseconds delay, double distance) {
  LazyItem it;
  auto d = std::make_shared<Data>();
  d->kind = Kind::fade;
  d->child = std::move(child);
  d->delay = delay;
  d->distance = distance;
  it.d_ = std::move(d);
  return it;
}

LazyItem::Kind LazyItem::kind() const {
  if (!d_) return Kind::empty;
  if (d_->kind == Kind::adopted && !d_->adopted) return Kind::empty;  // the page deleted it
  return d_->kind;
}
const std::shared_ptr<const LazyBlock>& LazyItem::block() const { return d_ ? d_->block : noBlock(); }
const LazyItem& LazyItem::child() const {
  static const LazyItem none;
  return d_ && d_->kind == Kind::fade ? d_->child : none;
}
std::chrono::milliseconds LazyItem::delay() const { return d_ ? d_->delay : std::chrono::milliseconds{}; }
double LazyItem::distance() const { return d_ ? d_->distance : 10; }
QWidget* LazyItem::adopted() const { return d_ ? d_->adopted.data() : nullptr; }
const std::function<QWidget*()>& LazyItem::factory() const { return d_ ? d_->factory : noFactory(); }

std::shared_ptr<const LazyBlock> LazyBlockBuilder::buildBlock() const { return make_ ? make_() : nullptr; }

std::shared_ptr<const LazyBlock> LazyBlockBuilder::resolve() const {
  // Built once per builder value: the walk asks on every layout pass.
  if (!made_) made_ = buildBlock();
  return made_ ? made_->resolve() : nullptr;
}

std::optional<int> LazyBlockBuilder::pieceCount(const AppContextData& ctx, double width) const {
  auto b = resolve();
  return b ? b->pieceCount(ctx, width) : std::nullopt;
}

QWidget* LazyBlockBuilder::buildPiece(const AppContextData& ctx, int index, double width) const {
  auto b = resolve();
  return b ? b->buildPiece(ctx, index, width) : nullptr;
}

QWidget* LazyBlockBuilder::build(const AppContextData& ctx) const {
  auto b = resolve();
  return b ? b->build(ctx) : nullptr;
}

QWidget* LazyColumn::buildPiece(const AppContextData& ctx, int index, double) const {
  if (index < 0 || index >= int(children_.size())) return nullptr;
  return buildLazyItem(children_[size_t(index)], ctx);
}

QWidget* LazyColumn::build(const AppContextData& ctx) const {
  auto* col = new QWidget;
  auto* lay = new QVBoxLayout(col);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);
  for (const LazyItem& child : children_) {
    if (QWidget* w = buildLazyItem(child, ctx)) lay->addWidget(w);
  }
  return col;
}

QWidget* buildLazyItem(const LazyItem& item, const AppContextData& ctx) {
  switch (item.kind()) {
    case LazyItem::Kind::empty:
      return nullptr;
    case LazyItem::Kind::widget:
      return item.factory()();
    case LazyItem::Kind::adopted:
      return item.adopted();
    case LazyItem::Kind::fade: {
      QWidget* inner = buildLazyItem(item.child(), ctx);
      if (!inner) return nullptr;
      return new FadeUp(inner, item.delay(), item.distance());
    }
    case LazyItem::Kind::block:
      return item.block()->build(ctx);
  }
  return nullptr;
}

// ---------------------------------------------------------------- the walk

QString LazyFlat::entryKey(int entry) const {
  const Entry& e = entries[size_t(entry)];
  const Owner& o = owners[size_t(e.owner)];
  return e.piece < 0 ? o.key : o.key + QLatin1Char('#') + QString::number(e.piece);
}

namespace {

bool sameScope(const LazyFlat::Scope& s, const std::vector<LazyFlat::Fade>& fades, const std::vector<QString>& groups) {
  if (s.groups != groups || s.fades.size() != fades.size()) return false;
  for (size_t i = 0; i < fades.size(); ++i) {
    if (s.fades[i].key != fades[i].key) return false;
  }
  return true;
}

struct Walker {
  const AppContextData& ctx;
  double width;
  LazyFlat& out;

  int scopeFor(const std::vector<LazyFlat::Fade>& fades, const std::vector<QString>& groups) {
    if (!out.scopes.empty() && sameScope(out.scopes.back(), fades, groups)) return int(out.scopes.size()) - 1;
    out.scopes.push_back({fades, groups});
    return int(out.scopes.size()) - 1;
  }

  void visit(const LazyItem& component, const QString& key, std::vector<LazyFlat::Fade> fades,
             const std::vector<QString>& groups) {
    LazyItem item = component;
    // Only a fade inside a group or around a block is taken over by the list;
    // any other stays a FadeUp that animates by itself. One level only.
    if (item.kind() == LazyItem::Kind::fade && (!groups.empty() || item.child().kind() == LazyItem::Kind::block)) {
      const LazyFlat::Fade f{key, item.delay(), item.distance()};
      out.fadeKeys.insert(key);
      for (const QString& g : groups) out.groupFades[g].push_back(f);
      fades.push_back(f);
      item = LazyItem(item.child());
    }
    std::shared_ptr<const LazyBlock> block;
    if (item.kind() == LazyItem::Kind::block) block = item.block()->resolve();
    if (block && typeid(*block) == typeid(LazyColumn)) {
      out.groupKeys.insert(key);
      out.groupFades[key].clear();
      std::vector<QString> inner = groups;
      inner.push_back(key);
      const auto& kids = static_cast<const LazyColumn&>(*block).children();
      for (size_t j = 0; j < kids.size(); ++j) visit(kids[j], key + QLatin1Char('/') + QString::number(j), fades, inner);
      return;
    }
    if (item.kind() == LazyItem::Kind::empty) return;
    // -1: not split (no block, or the block answers none).
    const int count = block ? block->pieceCount(ctx, width).value_or(-1) : -1;
    LazyFlat::Owner o;
    o.key = key;
    o.item = item;
    o.scope = scopeFor(fades, groups);
    if (count >= 0) {
      o.block = block;
      o.pieces = count;
    }
    const int index = int(out.owners.size());
    out.owners.push_back(std::move(o));
    if (count < 0) {
      out.entries.push_back({index, -1});
    } else {
      for (int i = 0; i < count; ++i) out.entries.push_back({index, i});
    }
  }
};

int heightOf(const QWidget* w, int width) {
  int h = w->hasHeightForWidth() ? w->heightForWidth(width) : -1;
  if (h < 0) h = w->sizeHint().height();
  // A fixed or minimum height set on the widget itself wins.
  h = std::clamp(h, w->minimumHeight(), std::max(w->minimumHeight(), w->maximumHeight()));
  return std::max(0, h);
}

bool holdsFocus(const QWidget* w) {
  const QWidget* f = QApplication::focusWidget();
  return f && w && (f == w || w->isAncestorOf(f));
}

const QString kFadeFx = QStringLiteral("lazyPieceFade");

}  // namespace

LazyFlat LazyListView::flatten(const std::vector<LazyItem>& children, const AppContextData& ctx, double width) {
  LazyFlat out;
  Walker walker{ctx, width, out};
  for (size_t i = 0; i < children.size(); ++i) walker.visit(children[i], QString::number(i), {}, {});
  return out;
}

// ---------------------------------------------------------------- the list

LazyListView::LazyListView(std::vector<LazyItem> children, std::optional<QMarginsF> padding, QWidget* parent)
    : QAbstractScrollArea(parent), padding_(padding) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setAutoFillBackground(false);
  verticalScrollBar()->setSingleStep(20);
  followTheme();
  AppScrollSurface::follow(this);
  setChildren(std::move(children));
}

void LazyListView::followTheme() {
  // A list fills its viewport with the page colour: an opaque viewport
  // scrolls by moving pixels and paints only the strip that comes in.
  // A scroll area's viewport fills with Base, so both roles carry it.
  QPalette p = viewport()->palette();
  p.setColor(QPalette::Window, AppContext::of(this).theme.page);
  p.setColor(QPalette::Base, AppContext::of(this).theme.page);
  viewport()->setPalette(p);
  viewport()->setAutoFillBackground(true);
}

LazyListView::~LazyListView() {
  for (auto& [key, ctl] : fades_) {
    ctl.anim->onFrame = nullptr;
    delete ctl.anim;
  }
  fades_.clear();
}

void LazyListView::setChildren(std::vector<LazyItem> children) {
  children_ = std::move(children);
  flatDirty_ = true;
  scheduleLayout();
}

void LazyListView::setPadding(std::optional<QMarginsF> padding) {
  padding_ = padding;
  flatDirty_ = true;
  scheduleLayout();
}

QMarginsF LazyListView::padding() const { return padding_ ? *padding_ : pagePadding(this); }

double LazyListView::contentWidth() const {
  const QMarginsF p = padding();
  return std::max(0.0, std::floor(viewport()->width() - p.left() - p.right()));
}

int LazyListView::entryCount() const { return int(flat_.entries.size()); }

std::vector<int> LazyListView::builtEntries() const {
  std::vector<int> out;
  for (const auto& [i, b] : built_) out.push_back(i);
  return out;
}

QWidget* LazyListView::pieceAt(int entry) const {
  auto it = built_.find(entry);
  return it == built_.end() ? nullptr : it->second.widget.data();
}

int LazyListView::entryOf(const QWidget* descendant) const {
  if (!descendant) return -1;
  for (const auto& [i, b] : built_) {
    if (b.widget && (b.widget == descendant || b.widget->isAncestorOf(descendant))) return i;
  }
  return -1;
}

int LazyListView::entryTop(int entry) const {
  if (entry < 0 || entry >= int(offsets_.size())) return -1;
  return int(std::lround(padding().top())) + offsets_[size_t(entry)];
}

int LazyListView::entryHeight(int entry) const {
  if (entry < 0 || entry + 1 >= int(offsets_.size())) return 0;
  return offsets_[size_t(entry) + 1] - offsets_[size_t(entry)];
}

int LazyListView::contentHeight() const {
  const QMarginsF p = padding();
  return int(std::lround(p.top() + p.bottom())) + (offsets_.empty() ? 0 : offsets_.back());
}

const AppAnimation* LazyListView::fadeController(const QString& key) const {
  auto it = fades_.find(key);
  return it == fades_.end() ? nullptr : it->second.anim;
}

int LazyListView::contentYOf(const QWidget* descendant) const {
  const int e = entryOf(descendant);
  if (e < 0) return -1;
  QWidget* piece = pieceAt(e);
  return entryTop(e) + (descendant == piece ? 0 : descendant->mapTo(piece, QPoint(0, 0)).y());
}

void LazyListView::scheduleLayout() {
  if (layoutPosted_) return;
  layoutPosted_ = true;
  // The list owns the timer: a destroyed list lays nothing out.
  QTimer::singleShot(0, this, [this] {
    if (layoutPosted_) relayout();
  });
}

void LazyListView::layoutNow() { relayout(true); }

void LazyListView::ensureFlat() {
  // Hiding pieces runs code of Qt and of the pieces: a request that comes
  // back in here is answered by the rebuild already under way.
  if (rebuilding_) return;
  const double w = contentWidth();
  if (!flatDirty_ && w == flatWidth_) return;
  rebuilding_ = true;
  // Pieces belong to the entries of the last walk.
  std::map<QString, Built> kept = releaseAll(!flatDirty_, w);
  flat_ = flatten(children_, AppContext::of(this), w);
  flatWidth_ = w;
  flatDirty_ = false;
  for (int i = 0; i < int(flat_.entries.size()) && !kept.empty(); ++i) {
    auto it = kept.find(flat_.entryKey(i));
    if (it == kept.end()) continue;
    built_[i] = it->second;
    kept.erase(it);
  }
  for (auto& [key, b] : kept) {
    if (holdsFocus(b.widget)) holdFocus();
    drop(b, false);
  }
  remeasure_ = true;  // kept pieces have a new width

  for (auto it = fades_.begin(); it != fades_.end();) {
    if (flat_.fadeKeys.count(it->first)) {
      ++it;
      continue;
    }
    it->second.anim->onFrame = nullptr;
    delete it->second.anim;
    it = fades_.erase(it);
  }
  for (auto it = startedGroups_.begin(); it != startedGroups_.end();) {
    it = flat_.groupKeys.count(*it) ? std::next(it) : startedGroups_.erase(it);
  }
  std::set<QString> topFades;
  std::set<QString> ownerKeys;
  for (const LazyFlat::Owner& o : flat_.owners) {
    ownerKeys.insert(o.key);
    if (o.item.kind() == LazyItem::Kind::fade) topFades.insert(o.key);
  }
  for (auto it = playedTopFades_.begin(); it != playedTopFades_.end();) {
    it = topFades.count(*it) ? std::next(it) : playedTopFades_.erase(it);
  }
  // What the entries were estimated at before this walk.
  const int globalGuess = measuredCount_ > 0 ? int(measuredSum_ / measuredCount_) : 56;
  for (auto it = heights_.begin(); it != heights_.end();) {
    if (ownerKeys.count(it->first)) {
      ++it;
      continue;
    }
    measuredSum_ -= it->second.sum;
    measuredCount_ -= it->second.count;
    it = heights_.erase(it);
  }
  for (const LazyFlat::Owner& o : flat_.owners) {
    Heights& hs = heights_[o.key];
    const size_t count = o.block ? size_t(o.pieces) : 1;
    if (hs.width != int(w) || hs.h.size() != count) {
      // A width a pixel or two away mostly keeps the heights: the old ones
      // (and the old estimates) stand in until measured again, so the offsets
      // above the viewport and the bar do not jump.
      if (hs.h.size() == count) {
        const int guess = hs.count > 0 ? int(hs.sum / hs.count) : globalGuess;
        for (size_t i = 0; i < count; ++i)
          if (hs.h[i] < 0) hs.h[i] = i < hs.prior.size() && hs.prior[i] >= 0 ? hs.prior[i] : guess;
        hs.prior = std::move(hs.h);
      } else {
        hs.prior.clear();
      }
      measuredSum_ -= hs.sum;
      measuredCount_ -= hs.count;
      hs.width = int(w);
      hs.h.assign(count, -1);
      hs.sum = 0;
      hs.count = 0;
    }
  }
  ownerHeights_.clear();
  ownerHeights_.reserve(flat_.owners.size());
  for (const LazyFlat::Owner& o : flat_.owners) ownerHeights_.push_back(&heights_[o.key]);
  recomputeOffsets();
  rebuilding_ = false;
  if (pendingShow_ >= 0) {
    // Asked for during the rebuild: shown once the new entries stand.
    QTimer::singleShot(0, this, [this] {
      const int e = std::exchange(pendingShow_, -1);
      if (e >= 0) showEntry(e);
    });
  }
}

int LazyListView::measured(int entry) const {
  const LazyFlat::Entry& e = flat_.entries[size_t(entry)];
  const Heights* hs = ownerHeights_[size_t(e.owner)];
  return hs->h[size_t(std::max(0, e.piece))];
}

int LazyListView::estimate(int entry) const {
  const LazyFlat::Entry& e = flat_.entries[size_t(entry)];
  const Heights* hs = ownerHeights_[size_t(e.owner)];
  const size_t piece = size_t(std::max(0, e.piece));
  if (piece < hs->prior.size() && hs->prior[piece] >= 0) return hs->prior[piece];
  if (hs->count > 0) return int(hs->sum / hs->count);
  return measuredCount_ > 0 ? int(measuredSum_ / measuredCount_) : 56;
}

void LazyListView::setMeasured(int entry, int h) {
  const LazyFlat::Entry& e = flat_.entries[size_t(entry)];
  Heights* hs = ownerHeights_[size_t(e.owner)];
  int& slot = hs->h[size_t(std::max(0, e.piece))];
  if (slot >= 0) {
    hs->sum -= slot;
    measuredSum_ -= slot;
  } else {
    ++hs->count;
    ++measuredCount_;
  }
  slot = h;
  hs->sum += h;
  measuredSum_ += h;
}

void LazyListView::recomputeOffsets() {
  const size_t n = flat_.entries.size();
  offsets_.assign(n + 1, 0);
  for (size_t i = 0; i < n; ++i) {
    const int m = measured(int(i));
    offsets_[i + 1] = offsets_[i] + (m >= 0 ? m : estimate(int(i)));
  }
}

int LazyListView::firstEntryBelow(int y) const {
  // The first entry whose bottom lies below y.
  const int n = int(flat_.entries.size());
  auto it = std::upper_bound(offsets_.begin() + 1, offsets_.begin() + 1 + n, y);
  return int(it - (offsets_.begin() + 1));
}

void LazyListView::relayout(bool whole) {
  if (inLayout_) return;
  if (rebuilding_) {
    scheduleLayout();
    return;
  }
  inLayout_ = true;
  layoutPosted_ = false;
  QElapsedTimer spent;
  spent.start();
  bool deferred = false;
  int builtHere = 0;
  QScrollBar* bar = verticalScrollBar();
  // A new walk (a new width, new children) estimates the entries above the
  // viewport afresh: the first visible entry, by key, stays where it was.
  QString keptKey;
  int keptScreen = 0;
  if ((flatDirty_ || contentWidth() != flatWidth_) && !flat_.entries.empty() &&
      offsets_.size() == flat_.entries.size() + 1) {
    const int oldTop = int(std::lround(padding().top()));
    const int a = firstEntryBelow(bar->value() - oldTop);
    if (a < int(flat_.entries.size())) {
      keptKey = flat_.entryKey(a);
      keptScreen = oldTop + offsets_[size_t(a)] - bar->value();
    }
  }
  ensureFlat();
  const QMarginsF pad = padding();
  const int padTop = int(std::lround(pad.top())), padBottom = int(std::lround(pad.bottom()));
  const int vh = viewport()->height();
  const int cw = int(contentWidth());
  const int n = int(flat_.entries.size());
  auto updateRange = [&] {
    const int total = padTop + offsets_.back() + padBottom;
    bar->setRange(0, std::max(0, total - vh));
    bar->setPageStep(std::max(1, vh));
  };
  updateRange();
  int kept = -1;
  for (int i = 0; !keptKey.isEmpty() && i < n; ++i) {
    if (flat_.entryKey(i) == keptKey) {
      kept = i;
      bar->setValue(std::clamp(padTop + offsets_[size_t(i)] - keptScreen, 0, bar->maximum()));
      break;
    }
  }
  int scrollY = bar->value();
  int first = 0, last = 0;
  for (int pass = 0; pass < 8; ++pass) {
    const int anchor = kept >= 0 ? kept : firstEntryBelow(scrollY - padTop);
    const int anchorScreen =
        kept >= 0 ? keptScreen : anchor < n ? padTop + offsets_[size_t(anchor)] - scrollY : 0;
    first = firstEntryBelow(scrollY - overscan - padTop);
    last = first;
    const int bottom = scrollY + vh + overscan - padTop;
    while (last < n && offsets_[size_t(last)] < bottom) ++last;
    bool changed = false;
    // What is on screen is built first and whatever it costs; the margin
    // around it only within the frame's share, the rest on the next turns, so
    // a page of rows arriving at once is built over several frames.
    const int shownFirst = std::max(first, firstEntryBelow(scrollY - padTop));
    int shownEnd = shownFirst;
    while (shownEnd < last && offsets_[size_t(shownEnd)] < scrollY + vh - padTop) ++shownEnd;
    std::vector<int> order;
    order.reserve(size_t(last - first));
    for (int i = shownFirst; i < shownEnd; ++i) order.push_back(i);
    for (int i = first; i < last; ++i)
      if (i < shownFirst || i >= shownEnd) order.push_back(i);
    for (const int i : order) {
      QWidget* w = pieceAt(i);
      // Built pieces are measured again only when one asked for it.
      const bool fresh = !w;
      const bool shown = i >= shownFirst && i < shownEnd;
      if (fresh && !whole && !shown && builtHere > 0 && spent.elapsed() >= buildBudgetMs) {
        deferred = true;
        continue;
      }
      if (fresh) {
        w = buildEntry(i);
        ++builtHere;
      }
      if (!w || (!fresh && !remeasure_)) continue;
      const int h = heightOf(w, cw);
      if (h != measured(i) || offsets_[size_t(i) + 1] - offsets_[size_t(i)] != h) {
        setMeasured(i, h);
        changed = true;
      }
    }
    remeasure_ = false;
    if (!changed) break;
    recomputeOffsets();
    updateRange();
    // A re-measure above keeps the first visible entry where it was.
    if (anchor < n) scrollY = std::clamp(padTop + offsets_[size_t(anchor)] - anchorScreen, 0, bar->maximum());
    else scrollY = std::clamp(scrollY, 0, bar->maximum());
    bar->setValue(scrollY);
    scrollY = bar->value();
  }
  for (auto it = built_.begin(); it != built_.end();) {
    const int i = it->first;
    if ((i >= first && i < last) || holdsFocus(it->second.widget)) {
      ++it;
      continue;
    }
    ++it;
    releaseEntry(i, true);
  }
  const int x = int(std::lround(pad.left()));
  std::vector<int> order;
  for (auto& [i, b] : built_) {
    if (!b.widget) continue;
    b.widget->setGeometry(x, padTop + offsets_[size_t(i)] - scrollY, cw, offsets_[size_t(i) + 1] - offsets_[size_t(i)]);
    if (!b.widget->isVisible()) b.widget->show();
    order.push_back(i);
  }
  if (order != lastBuiltOrder_) {
    lastBuiltOrder_ = order;
    relinkTabOrder();
  }
  inLayout_ = false;
  if (deferred) scheduleLayout();
  // A control that held the focus and stands again after the rebuild (an
  // adopted form, a kept piece) takes it back.
  if (focusKept_ && hasFocus() && isAncestorOf(focusKept_) && AppFocus::isControl(focusKept_)) {
    QWidget* back = focusKept_;
    focusKept_ = nullptr;
    AppFocus::give(back, focusKeptRing_);
  } else if (!hasFocus()) {
    focusKept_ = nullptr;
  }
  emit laidOut();
}

QWidget* LazyListView::adoptedWrapper(const LazyFlat::Owner& owner, bool fade) {
  QWidget* a = fade ? owner.item.child().adopted() : owner.item.adopted();
  if (!a) return nullptr;
  if (std::find(adopted_.begin(), adopted_.end(), a) == adopted_.end()) adopted_.emplace_back(a);
  auto it = adoptedWrappers_.find(a);
  if (fade) {
    if (it != adoptedWrappers_.end() && it->second) return it->second;
    // Built once: the entrance plays the first time, never on a return.
    auto* f = new FadeUp(a, owner.item.delay(), owner.item.distance(), viewport());
    adoptedWrappers_[a] = f;
    return f;
  }
  if (it != adoptedWrappers_.end()) {
    if (it->second) {
      a->setParent(viewport());
      AppRetire::later(it->second.data());
    }
    adoptedWrappers_.erase(it);
  }
  if (a->parentWidget() != viewport()) a->setParent(viewport());
  return a;
}

QWidget* LazyListView::buildEntry(int entry) {
  const LazyFlat::Entry& e = flat_.entries[size_t(entry)];
  const LazyFlat::Owner& o = flat_.owners[size_t(e.owner)];
  const LazyFlat::Scope& s = flat_.scopes[size_t(o.scope)];
  for (const QString& g : s.groups) startGroup(g);
  const AppContextData ctx = AppContext::of(this);
  const double w = flatWidth_;
  Built b;
  QWidget* widget = nullptr;
  if (e.piece < 0) {
    const LazyItem::Kind k = o.item.kind();
    if (k == LazyItem::Kind::adopted) {
      widget = adoptedWrapper(o, false);
      b.adopted = true;
    } else if (k == LazyItem::Kind::fade && o.item.child().kind() == LazyItem::Kind::adopted) {
      widget = adoptedWrapper(o, true);
      b.adopted = true;
    } else if (k == LazyItem::Kind::fade) {
      // A plain card's own entrance: it plays once per position, not again
      // when the card is built anew after scrolling back.
      const bool play = !playedTopFades_.count(o.key);
      QWidget* inner = buildLazyItem(o.item.child(), ctx);
      widget = play && inner ? new FadeUp(inner, o.item.delay(), o.item.distance()) : inner;
      b.topFade = o.key;
    } else {
      widget = buildLazyItem(o.item, ctx);
    }
  } else {
    b.recycle = o.block->recycleKind(ctx, e.piece, w);
    if (!b.recycle.isEmpty()) {
      for (auto it = pool_.find(b.recycle); it != pool_.end() && it->first == b.recycle; it = pool_.find(b.recycle)) {
        QPointer<QWidget> p = it->second;
        pool_.erase(it);
        if (p && o.block->rebindPiece(p, ctx, e.piece, w)) {
          widget = p;
          break;
        }
        AppRetire::later(p.data());  // pooled during this pass, maybe from its own event
      }
    }
    if (!widget) widget = o.block->buildPiece(ctx, e.piece, w);
  }
  if (!widget) widget = new QWidget;  // an empty piece still holds its place
  if (widget->parentWidget() != viewport()) widget->setParent(viewport());
  b.widget = widget;
  for (const LazyFlat::Fade& f : s.fades) b.fades.push_back(f.key);
  built_[entry] = b;
  for (const LazyFlat::Fade& f : s.fades) fadeFor(f);
  applyFades(entry);
  widget->resize(int(w), std::max(1, widget->height()));
  widget->installEventFilter(this);
  return widget;
}

void LazyListView::releaseEntry(int entry, bool allowPool) {
  auto it = built_.find(entry);
  if (it == built_.end()) return;
  Built b = it->second;
  built_.erase(it);
  drop(b, allowPool);
}

void LazyListView::drop(const Built& b, bool allowPool) {
  QWidget* w = b.widget;
  if (!w) return;
  w->removeEventFilter(this);
  // A card's entrance that has begun is over for this position.
  if (auto* f = qobject_cast<FadeUp*>(w); f && !b.topFade.isEmpty() && f->started()) playedTopFades_.insert(b.topFade);
  if (b.adopted) {
    w->hide();
    return;
  }
  if (w->graphicsEffect() && w->graphicsEffect()->objectName() == kFadeFx) w->setGraphicsEffect(nullptr);
  if (allowPool && !b.recycle.isEmpty() && pool_.count(b.recycle) < 64) {
    w->hide();
    pool_.emplace(b.recycle, w);
    return;
  }
  w->hide();
  w->deleteLater();  // it may be the widget whose event started this layout
}

std::map<QString, LazyListView::Built> LazyListView::releaseAll(bool keepWhole, double newWidth) {
  // Entries shown as they stand follow any width: keep them when only the
  // width changed, and so the pieces whose block says they still fit;
  // other pieces go to the pool and are rebound. Rebuilding a fitting piece
  // would feed back: a new piece measures short until its content has
  // built, the scroll bar goes, the width grows, and so on every turn.
  std::map<QString, Built> kept;
  std::map<int, Built> old;
  old.swap(built_);
  lastBuiltOrder_.clear();
  std::vector<Built> gone;
  const AppContextData ctx = AppContext::of(this);
  for (auto& [i, b] : old) {
    bool keep = false;
    if (keepWhole && i < int(flat_.entries.size())) {
      const LazyFlat::Entry& e = flat_.entries[size_t(i)];
      const LazyFlat::Owner& o = flat_.owners[size_t(e.owner)];
      keep = e.piece < 0 || (o.block && o.block->pieceFits(ctx, e.piece, flatWidth_, newWidth));
    }
    if (keep) kept[flat_.entryKey(i)] = b;
    else gone.push_back(b);
  }
  // A piece hidden with focus inside makes Qt hand focus on through the
  // list; the list takes it first, so nothing walks the entries mid-change.
  for (const Built& b : gone) {
    if (holdsFocus(b.widget)) holdFocus();
  }
  for (const Built& b : gone) drop(b, true);
  return kept;
}

void LazyListView::startGroup(const QString& key) {
  if (!startedGroups_.insert(key).second) return;
  auto it = flat_.groupFades.find(key);
  if (it == flat_.groupFades.end()) return;
  // Every fade of the group starts now, also those of pieces not built yet.
  for (const LazyFlat::Fade& f : it->second) fadeFor(f);
}

LazyListView::FadeCtl& LazyListView::fadeFor(const LazyFlat::Fade& fade) {
  auto it = fades_.find(fade.key);
  if (it != fades_.end()) return it->second;
  auto* anim = new AppAnimation(this, 0);
  FadeCtl& ctl = fades_[fade.key];
  ctl.anim = anim;
  ctl.distance = fade.distance;
  const QString key = fade.key;
  anim->onFrame = [this, key] { fadeFrame(key); };
  if (AppContext::of(this).reduceMotion) {
    anim->jumpTo(1);
  } else {
    // The delay runs inside the controller, which the list owns: when the
    // list goes, or the key loses this controller, nothing starts.
    anim->animateTo(1, AppMotion::entranceMs, QEasingCurve::Linear, int(fade.delay.count()));
  }
  return ctl;
}

void LazyListView::applyFades(int entry) {
  auto it = built_.find(entry);
  if (it == built_.end() || !it->second.widget) return;
  QWidget* w = it->second.widget;
  double opacity = 1, offset = 0;
  for (const QString& key : it->second.fades) {
    auto f = fades_.find(key);
    if (f == fades_.end()) continue;
    const double v = AppMotion::kitCurve().valueForProgress(std::clamp(f->second.anim->value(), 0.0, 1.0));
    opacity *= v;
    offset += f->second.distance * (1 - v);
  }
  auto* fx = qobject_cast<AppFx*>(w->graphicsEffect());
  if (w->graphicsEffect() && (!fx || fx->objectName() != kFadeFx)) return;  // the piece has an effect of its own
  if (opacity >= 1 && offset <= 0) {
    if (fx) w->setGraphicsEffect(nullptr);
    return;
  }
  if (!fx) {
    fx = new AppFx(w);
    fx->setObjectName(kFadeFx);
    w->setGraphicsEffect(fx);
  }
  fx->setOpacity(opacity);
  fx->setOffset(QPointF(0, offset));
}

void LazyListView::fadeFrame(const QString& key) {
  for (auto& [i, b] : built_) {
    if (std::find(b.fades.begin(), b.fades.end(), key) != b.fades.end()) applyFades(i);
  }
}

namespace {
// A piece's controls in the order they stand, not the order they were built in.
void focusablesOf(QWidget* root, std::vector<QWidget*>& out) {
  if (!root || root->isHidden()) return;
  for (QWidget* w : AppFocus::readingOrder(root)) out.push_back(w);
}
}  // namespace

void LazyListView::relinkTabOrder() {
  std::vector<QWidget*> chain;
  for (auto& [i, b] : built_) {
    if (b.widget) focusablesOf(b.widget, chain);
  }
  QWidget* prev = this;
  for (QWidget* w : chain) {
    QWidget::setTabOrder(prev, w);
    prev = w;
  }
}

QWidget* LazyListView::focusTarget(int fromEntry, bool next, QWidget* after) {
  const int n = int(flat_.entries.size());
  if (fromEntry >= 0 && after) {
    std::vector<QWidget*> inPiece;
    focusablesOf(pieceAt(fromEntry), inPiece);
    // The control itself, else the one holding it (a row that is a stop holds its own buttons).
    auto it = std::find(inPiece.begin(), inPiece.end(), after);
    if (it == inPiece.end())
      it = std::find_if(inPiece.begin(), inPiece.end(), [&](QWidget* w) { return w->isAncestorOf(after); });
    if (it != inPiece.end()) {
      const auto idx = it - inPiece.begin();
      if (next && idx + 1 < int(inPiece.size())) return inPiece[size_t(idx + 1)];
      if (!next && idx > 0) return inPiece[size_t(idx - 1)];
    }
  }
  const int step = next ? 1 : -1;
  int unbuiltTried = 0;
  for (int e = fromEntry + step; e >= 0 && e < n; e += step) {
    QWidget* p = pieceAt(e);
    if (!p) {
      if (++unbuiltTried > 64) break;  // far away: leave the list instead
      showEntry(e);
      p = pieceAt(e);
      if (!p) continue;
    }
    std::vector<QWidget*> found;
    focusablesOf(p, found);
    if (!found.empty()) return next ? found.front() : found.back();
  }
  return nullptr;
}

void LazyListView::holdFocus() {
  QWidget* f = QApplication::focusWidget();
  if (f && f != this && isAncestorOf(f)) {
    focusKept_ = f;
    focusKeptRing_ = AppFocus::ringShown();
  }
  setFocus(Qt::OtherFocusReason);
}

QWidget* LazyListView::tabTarget(QWidget* after, bool next) {
  ensureFlat();
  int from = next ? -1 : int(flat_.entries.size());
  if (after) {
    from = entryOf(after);
    if (from < 0) return nullptr;
  }
  QWidget* target = focusTarget(from, next, after);
  if (!target) return nullptr;
  if (const int e = entryOf(target); e >= 0) {
    const int y = contentYOf(target);
    QScrollBar* bar = verticalScrollBar();
    if (y < bar->value() || y + target->height() > bar->value() + viewport()->height()) showEntry(e);
  }
  return target;
}

bool LazyListView::focusNextPrevChild(bool next) {
  if (rebuilding_) {
    // A piece went away with focus while the entries change: keep it here.
    holdFocus();
    return true;
  }
  QWidget* f = QApplication::focusWidget();
  int from = entryOf(f);
  if (f == this && !built_.empty()) from = next ? built_.begin()->first - 1 : -1;
  if (from < 0 && f != this) return QAbstractScrollArea::focusNextPrevChild(next);
  if (f == this && !next) return QAbstractScrollArea::focusNextPrevChild(next);
  QWidget* target = focusTarget(from, next, f == this ? nullptr : f);
  if (!target) return QAbstractScrollArea::focusNextPrevChild(next);
  const int e = entryOf(target);
  if (e >= 0) {
    const int y = contentYOf(target);
    QScrollBar* bar = verticalScrollBar();
    if (y < bar->value() || y + target->height() > bar->value() + viewport()->height()) showEntry(e);
  }
  target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

void LazyListView::showEntry(int entry) {
  if (rebuilding_) {
    pendingShow_ = entry;
    return;
  }
  ensureFlat();
  if (entry < 0 || entry >= int(flat_.entries.size())) return;
  QScrollBar* bar = verticalScrollBar();
  for (int pass = 0; pass < 4; ++pass) {
    const int top = entryTop(entry), h = entryHeight(entry);
    const int vh = viewport()->height();
    int target = bar->value();
    if (top < target) target = top;
    else if (top + h > target + vh) target = std::min(top, top + h - vh);
    target = std::clamp(target, 0, bar->maximum());
    if (target == bar->value() && pieceAt(entry)) break;
    bar->setValue(target);
    relayout(true);
  }
}

void LazyListView::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  relayout();
}

void LazyListView::scrollContentsBy(int, int dy) {
  // Moves the pieces and repaints only the strip that comes into view.
  viewport()->scroll(0, dy);
  if (inLayout_) return;
  relayout();
}

bool LazyListView::viewportEvent(QEvent* e) {
  if (e->type() == QEvent::LayoutRequest) {
    // A piece's size hint changed: measure again at the end of the turn.
    remeasure_ = true;
    scheduleLayout();
    return true;
  }
  return QAbstractScrollArea::viewportEvent(e);
}

bool LazyListView::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::LayoutRequest && watched->isWidgetType()) {
    remeasure_ = true;
    scheduleLayout();
  }
  return QAbstractScrollArea::eventFilter(watched, e);
}

bool LazyListView::event(QEvent* e) {
  if (e->type() == AppContext::eventType()) {
    followTheme();
    flatDirty_ = true;
    scheduleLayout();
  } else if (e->type() == QEvent::ParentChange) {
    followTheme();
  }
  return QAbstractScrollArea::event(e);
}
