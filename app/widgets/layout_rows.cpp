/*
 * Computes the boxes of two kinds of row and reports the height each needs at a given width. In
 * both, one width test picks between side by side and stacked, and the height query and the
 * placement both use it, so the reported height matches the boxes set later. FieldRow does all its
 * geometry in place, which heightForWidth reads and placeChildren applies. HeaderRow works its
 * boxes out in each method, so a change to its gap of 10 or its stacking rule must be made in
 * heightForWidth, sizeHint and placeChildren together.
 */
#include "widgets/layout_rows.h"

#include <algorithm>
#include <numeric>

#include "theme/app_context.h"
#include "theme/app_responsive.h"
#include "widgets/app_text.h"

namespace {
int hfw(const QWidget* w, int width) {
  return w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
}
}  // namespace

FieldRow::FieldRow(std::vector<QWidget*> children, std::vector<int> flex, int slotCount,
                   double minFieldWidth, double gap, double runGap, QWidget* parent)
    : HandPlaced(parent),
      children_(std::move(children)),
      flex_(std::move(flex)),
      slotCount_(slotCount),
      minFieldWidth_(minFieldWidth),
      gap_(gap),
      runGap_(runGap) {
  for (QWidget* c : children_) c->setParent(this);
  QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
  sp.setHeightForWidth(true);
  setSizePolicy(sp);
}

bool FieldRow::sideBySideAt(int width) const {
  return fieldRowSideBySide(AppContext::of(this), width, int(children_.size()), flex_, slotCount_,
                            minFieldWidth_, gap_);
}

bool FieldRow::sideBySide() const { return sideBySideAt(width()); }

std::vector<QRect> FieldRow::place(int width) const {
  std::vector<QRect> out(children_.size());
  if (children_.empty()) return out;
  if (!sideBySideAt(width)) {
    int y = 0;
    for (size_t i = 0; i < children_.size(); ++i) {
      const int h = hfw(children_[i], width);
      out[i] = QRect(0, y, width, h);
      y += h + int(runGap_);
    }
    return out;
  }
  // There are never fewer slots than children, but there may be more: the extra ones stay empty
  // and still take their share. With three slots, two children, width 636, gap 18 and no flex,
  // room is 600, so the children are 200 wide at x 0 and 218.
  const int s = std::max(slotCount_ > 0 ? slotCount_ : int(children_.size()), int(children_.size()));
  std::vector<int> f(flex_.begin(), flex_.begin() + std::min(flex_.size(), size_t(s)));
  // Slots without a given flex count as 1.
  f.resize(s, 1);
  const int sum = std::accumulate(f.begin(), f.end(), 0);
  const double room = width - (s - 1) * gap_;
  double x = 0;
  for (size_t i = 0; i < children_.size(); ++i) {
    const double w = room * f[i] / sum;
    // The height is measured at the truncated width, the one the child really gets.
    out[i] = QRect(int(x), 0, int(w), hfw(children_[i], int(w)));
    x += w + gap_;
  }
  return out;
}

int FieldRow::heightForWidth(int w) const {
  int bottom = 0;
  // QRect::bottom() is y + height - 1, hence the + 1. An empty row gives 0.
  for (const QRect& r : place(w)) bottom = std::max(bottom, r.bottom() + 1);
  return bottom;
}

QSize FieldRow::sizeHint() const {
  int w = 0;
  for (QWidget* c : children_) w = std::max(w, c->sizeHint().width());
  return QSize(w, heightForWidth(w));
}

void FieldRow::placeChildren() {
  const auto rects = place(width());
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->setGeometry(rects[i]);
}

HeaderRow::HeaderRow(QWidget* title, QWidget* trailing, QWidget* parent)
    : HandPlaced(parent), title_(title), trailing_(trailing) {
  title_->setParent(this);
  if (trailing_) trailing_->setParent(this);
  QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
  sp.setHeightForWidth(true);
  setSizePolicy(sp);
}

int wordFloor(const QWidget* widget) {
  int w = std::max(0, widget->minimumSizeHint().width());
  auto wordOf = [&w](const AppText* t) {
    // A text hidden on purpose does not count, while one merely not shown yet does.
    if (!(t->isHidden() && t->testAttribute(Qt::WA_WState_ExplicitShowHide))) w = std::max(w, t->widestWord());
  };
  if (auto* t = qobject_cast<const AppText*>(widget)) wordOf(t);
  for (const AppText* t : widget->findChildren<AppText*>()) wordOf(t);
  return w;
}

namespace {
// The trailing part at most `width` wide, as tall as it then needs.
QSize trailingAt(const QWidget* trailing, int width) {
  const QSize t = trailing->sizeHint();
  const int w = std::min(width, t.width());
  // The height is asked for anew only when the part was narrowed below its hint.
  return {w, w < t.width() && trailing->hasHeightForWidth() ? trailing->heightForWidth(w) : t.height()};
}
}  // namespace

// At width 300 with a trailing hint of 120 the title keeps 170, so a word floor of 180 stacks the
// row.
bool HeaderRow::stackedAt(int w) const {
  if (!trailing_) return false;
  if (AppContext::of(this).isCompact()) return true;
  // A trailing part that would leave the title less than its words goes
  // under it, as on a compact window.
  return w - 10 - trailing_->sizeHint().width() < wordFloor(title_);
}

bool HeaderRow::stacked() const { return stackedAt(width()); }

int HeaderRow::heightForWidth(int w) const {
  if (!trailing_) return hfw(title_, w);
  if (stackedAt(w)) return hfw(title_, w) + 10 + trailingAt(trailing_, w).height();
  const QSize t = trailing_->sizeHint();
  return std::max(hfw(title_, std::max(0, w - 10 - t.width())), t.height());
}

QSize HeaderRow::sizeHint() const {
  int w = title_->sizeHint().width();
  if (trailing_) w += 10 + trailing_->sizeHint().width();
  return QSize(w, heightForWidth(w));
}

void HeaderRow::placeChildren() {
  const int w = width();
  if (!trailing_) {
    title_->setGeometry(0, 0, w, height());
    return;
  }
  if (stackedAt(w)) {
    const int th = hfw(title_, w);
    title_->setGeometry(0, 0, w, th);
    trailing_->setGeometry(QRect(QPoint(0, th + 10), trailingAt(trailing_, w)));
    return;
  }
  const QSize t = trailing_->sizeHint();
  const int tw = std::max(0, w - 10 - t.width());
  // Beside each other, both parts are centred vertically at their own heights.
  title_->setGeometry(0, (height() - hfw(title_, tw)) / 2, tw, hfw(title_, tw));
  trailing_->setGeometry(tw + 10, (height() - t.height()) / 2, t.width(), t.height());
}
