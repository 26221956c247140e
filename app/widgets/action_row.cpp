/*
 * Places action buttons by hand, either on one line or stacked. The rectangles come from place(),
 * which both the height calculation and placeChildren use, so the height reported matches the
 * layout drawn. A change to spacing or order belongs there.
 */
#include "widgets/action_row.h"

#include <algorithm>

#include "theme/app_context.h"

ActionRow::ActionRow(std::vector<QWidget*> actions, double spacing, QWidget* parent)
    : HandPlaced(parent), actions_(std::move(actions)), spacing_(spacing) {
  // The row becomes the buttons' Qt parent, and so deletes them with itself.
  for (QWidget* a : actions_) a->setParent(this);
  QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Fixed);
  sp.setHeightForWidth(true);
  setSizePolicy(sp);
}

bool ActionRow::stackedAt(int width) const {
  if (AppContext::of(this).isCompact()) return true;
  int total = 0;
  for (QWidget* a : actions_) total += a->sizeHint().width();
  // Gaps lie only between buttons, and the max keeps an empty row from counting -1 gaps.
  total += int(spacing_) * std::max<int>(0, int(actions_.size()) - 1);
  return total > width;
}

bool ActionRow::stacked() const { return stackedAt(width()); }

std::vector<QRect> ActionRow::place(int width) const {
  std::vector<QRect> out(actions_.size());
  if (actions_.empty()) return out;
  const bool compact = AppContext::of(this).isCompact();
  const int gap = int(spacing_);
  if (stackedAt(width)) {
    // Reverse order: the main (last) action on top.
    int y = 0;
    for (int i = int(actions_.size()) - 1; i >= 0; --i) {
      const QSize h = actions_[i]->sizeHint();
      const int w = compact ? width : std::min(width, h.width());
      out[i] = QRect(width - w, y, w, h.height());
      y += h.height() + gap;
    }
    return out;
  }
  int x = width;
  for (int i = int(actions_.size()) - 1; i >= 0; --i) {
    const QSize h = actions_[i]->sizeHint();
    // Works leftwards from the end: width 300, buttons 100 and 120, gap 10 puts the last at x 180
    // and the first at 70.
    x -= h.width();
    out[i] = QRect(x, 0, h.width(), h.height());
    x -= gap;
  }
  return out;
}

int ActionRow::heightForWidth(int w) const {
  int bottom = 0;
  // QRect::bottom() is y + height - 1, hence the + 1.
  for (const QRect& r : place(w)) bottom = std::max(bottom, r.bottom() + 1);
  return bottom;
}

QSize ActionRow::sizeHint() const {
  int w = 0;
  for (QWidget* a : actions_) w += a->sizeHint().width();
  w += int(spacing_) * std::max<int>(0, int(actions_.size()) - 1);
  return QSize(w, heightForWidth(w));
}

void ActionRow::placeChildren() {
  const auto rects = place(width());
  for (size_t i = 0; i < actions_.size(); ++i) actions_[i]->setGeometry(rects[i]);
}
