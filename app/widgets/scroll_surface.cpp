/*
 * Keeps a scroll area's viewport role and scroll bar colours matched to the theme context around
 * it. follow() attaches one Follower to the area and stores it in a dynamic property, which is
 * also how dark() finds it again. The Follower applies the look once on creation, then again when
 * the area is shown, polished, given another parent or told of a context change.
 */
#include "widgets/scroll_surface.h"
#include "widgets/kit_accessible.h"

#include <QtCore/QEvent>
#include <QtCore/QVariant>
#include <QtGui/QPalette>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>

#include "theme/app_colors.h"
#include "theme/app_context.h"

namespace {

// Starts from the bar's current palette, so roles not set here keep their values. The three groups
// get the same colours, so a bar in an inactive window or a disabled one stays dark too.
QPalette darkBars(const QPalette& base) {
  QPalette p = base;
  const QColor page = QColor::fromRgba(AppColors::darkPage);
  const QColor line = QColor::fromRgba(AppColors::darkLine);
  const QColor muted = QColor::fromRgba(AppColors::darkMuted);
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    p.setColor(g, QPalette::Window, page);
    p.setColor(g, QPalette::Base, page);
    p.setColor(g, QPalette::AlternateBase, page);
    p.setColor(g, QPalette::Button, line);
    p.setColor(g, QPalette::Light, line.lighter(130));
    p.setColor(g, QPalette::Midlight, line.lighter(115));
    p.setColor(g, QPalette::Mid, line);
    p.setColor(g, QPalette::Dark, page.darker(120));
    p.setColor(g, QPalette::Shadow, page.darker(160));
    p.setColor(g, QPalette::WindowText, muted);
    p.setColor(g, QPalette::ButtonText, muted);
    p.setColor(g, QPalette::Highlight, QColor::fromRgba(AppColors::darkBrand));
  }
  return p;
}

// WA_OpaquePaintEvent promises Qt that the widget paints all of its pixels. A transient bar or one
// drawn by a style sheet may leave some unpainted, and old content would show there, so these
// cases answer false.
bool fillsItself(const QScrollBar* bar) {
  return bar->style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0 &&
         !bar->style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, bar) && qApp->styleSheet().isEmpty() &&
         bar->styleSheet().isEmpty();
}

class Follower : public QObject {
 public:
  explicit Follower(QAbstractScrollArea* area) : QObject(area), area_(area) {
    area->installEventFilter(this);
    apply();
  }
  bool dark() const { return dark_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched == area_ && (e->type() == AppContext::eventType() || e->type() == QEvent::ParentChange ||
                             e->type() == QEvent::Show || e->type() == QEvent::Polish))
      apply();
    return QObject::eventFilter(watched, e);
  }

 private:
  void apply() {
    // The scroll area puts its viewport back on the base role when polished.
    if (area_->viewport()->backgroundRole() != QPalette::Window) area_->viewport()->setBackgroundRole(QPalette::Window);
    // Fusion fills the whole bar: said so, a scroll step repaints the bar
    // alone instead of every ancestor's strip under it as well.
    for (QScrollBar* bar : {area_->verticalScrollBar(), area_->horizontalScrollBar()})
      bar->setAttribute(Qt::WA_OpaquePaintEvent, fillsItself(bar));
    const AppContextData c = AppContext::of(area_);
    const bool dark = c.onDark || c.theme.dark;
    // dark_ starts out false, so without applied_ the first pass on a light surface would count as
    // unchanged. The role and the opaque flag above are renewed on each pass, as a style change
    // can alter them while the darkness stays the same.
    if (dark == dark_ && applied_) return;
    dark_ = dark;
    applied_ = true;
    // A default QPalette sets no role of its own, so the light case lets the bars inherit their
    // colours again.
    for (QScrollBar* bar : {area_->verticalScrollBar(), area_->horizontalScrollBar()})
      bar->setPalette(dark ? darkBars(bar->palette()) : QPalette());
  }
  QAbstractScrollArea* area_;
  bool dark_ = false;
  bool applied_ = false;
};

}  // namespace

namespace AppScrollSurface {

namespace {
const char* const kFollower = "kitScrollSurface";
// The cast relies on follow() being the one place that writes this property. An area never
// followed has no such property, which gives a null pointer here.
Follower* followerOf(const QAbstractScrollArea* area) {
  return area ? static_cast<Follower*>(area->property(kFollower).value<QObject*>()) : nullptr;
}
}  // namespace

// A repeated call returns early, so an area never gets two filters. The Follower is a child of the
// area and is destroyed with it.
void follow(QAbstractScrollArea* area) {
  if (!area || followerOf(area)) return;
  area->setProperty(kFollower, QVariant::fromValue<QObject*>(new Follower(area)));
  KitAccessible::mark(area, QAccessible::Pane);
}

bool dark(const QAbstractScrollArea* area) {
  const Follower* f = followerOf(area);
  return f && f->dark();
}

}  // namespace AppScrollSurface
