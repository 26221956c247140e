/*
 * Lays visible children out left to right and starts a new run when the next one would not fit.
 * One pass both measures and places: a height query runs it without moving anything, and a resize
 * repeats it at the real width and sets the geometries. Sharing the pass keeps the reported height
 * and the layout in step.
 */
#include "widgets/wrap_row.h"

#include <algorithm>

WrapRow::WrapRow(std::vector<QWidget*> children, int spacing, int runSpacing, bool centred, QWidget* parent)
    : QWidget(parent), children_(std::move(children)), spacing_(spacing), runSpacing_(runSpacing), centred_(centred) {
  QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
  sp.setHeightForWidth(true);
  setSizePolicy(sp);
  for (QWidget* c : children_) c->setParent(this);
}

int WrapRow::place(int width, bool apply) const {
  struct Run {
    std::vector<std::pair<QWidget*, QSize>> items;
    int width = 0, height = 0;
  };
  std::vector<Run> runs(1);
  for (QWidget* c : children_) {
    if (c->isHidden()) continue;
    QSize s = c->sizeHint();
    // Capped before the height is asked for, since a child squeezed into a narrow row may need
    // more height.
    s.setWidth(std::min(s.width(), std::max(1, width)));
    if (c->hasHeightForWidth()) s.setHeight(c->heightForWidth(s.width()));
    Run& r = runs.back();
    const int needed = r.items.empty() ? s.width() : r.width + spacing_ + s.width();
    // With width 100 and spacing 8, children 40, 40 and 30 wide: the second makes 88 and stays,
    // the third would make 126 and opens a new run.
    if (!r.items.empty() && needed > width) runs.emplace_back();
    Run& into = runs.back();
    into.width = into.items.empty() ? s.width() : into.width + spacing_ + s.width();
    into.height = std::max(into.height, s.height());
    into.items.emplace_back(c, s);
  }
  int y = 0;
  for (size_t i = 0; i < runs.size(); ++i) {
    const Run& r = runs[i];
    if (r.items.empty()) continue;
    int x = centred_ ? std::max(0, (width - r.width) / 2) : 0;
    for (const auto& [c, s] : r.items) {
      if (apply) c->setGeometry(x, y + (r.height - s.height()) / 2, s.width(), s.height());
      x += s.width() + spacing_;
    }
    y += r.height + (i + 1 < runs.size() ? runSpacing_ : 0);
  }
  return y;
}

int WrapRow::heightForWidth(int w) const { return place(w, false); }
QSize WrapRow::sizeHint() const {
  int w = 0;
  for (QWidget* c : children_) w += c->sizeHint().width() + spacing_;
  w = std::max(0, w - spacing_);
  return {w, heightForWidth(std::max(1, w))};
}
void WrapRow::resizeEvent(QResizeEvent*) { place(width(), true); }
