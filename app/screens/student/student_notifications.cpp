/*
 * Shows the student's notifications in two places fed by two providers: a bell with the unread
 * count, and a page with the feed grouped by day. The bell looks up its ancestors for a scope
 * widget, which supplies the callback that opens the page; without one it has no size, takes no
 * focus and watches nothing. The page keeps the provider's latest state apart from the last feed
 * that loaded, so its header survives a reload, and it swaps one body widget between skeleton,
 * error, empty and list. Reading one row or all of them calls the repository, then invalidates
 * both providers, and the tiles and badge change through the rebuild that follows.
 */
#include "screens/student/student_notifications.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

#include <QAccessible>
#include <algorithm>

#include "core/offline_service.h"
#include "core/progress_repository.h"
#include "theme/app_colors.h"
#include "theme/app_context.h"
#include "theme/app_fonts.h"
#include "theme/app_haptics.h"
#include "theme/app_icons.h"
#include "theme/app_responsive.h"
#include "widgets/app_text.h"
#include "widgets/data_table.h"
#include "widgets/focus_ring.h"
#include "widgets/lazy_list.h"
#include "widgets/motion.h"
#include "widgets/panels.h"
#include "widgets/page_states.h"
#include "widgets/refreshable.h"

namespace {

// Goes through fromRgba because the QColor constructor that takes a QRgb drops the alpha and makes
// the colour opaque.
QColor rgba(QRgb c) { return QColor::fromRgba(c); }

AppTextStyle textStyle(double size, int weight, QRgb colour) {
  AppTextStyle s;
  s.size = size;
  s.weight = weight;
  s.color = rgba(colour);
  return s;
}

struct TonePair {
  QRgb disc;
  QRgb ink;
};

// The primary tone leaves the switch and takes the brand pair below it. With no default label, a
// compiler that checks enum switches can point out a tone added later.
TonePair toneColours(NotifyTone t) {
  switch (t) {
    case NotifyTone::pass: return {0xFFE9F7F1, AppColors::success};
    case NotifyTone::fail: return {0xFFFCE9EA, AppColors::danger};
    case NotifyTone::accent: return {0xFFFDEEDC, AppColors::accentHover};
    case NotifyTone::primary: break;
  }
  return {AppColors::brandTint, AppColors::brand};
}

// The violet text button of the header ("Hammasi o'qildi").
class TextAction : public TapControl {
 public:
  TextAction(const QString& text, std::function<void()> onTap) : TapControl(std::move(onTap)), text_(text) {
    setObjectName(QStringLiteral("markAllRead"));
    setCursor(Qt::PointingHandCursor);
    AppA11y::markButton(this, text_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  void setNarrow(bool narrow) {
    narrow_ = narrow;
    updateGeometry();
  }
  // The size policy is fixed, so this hint is the button's real size, and it must measure with the
  // same font that paintEvent draws with. A text 96.3 wide gives 97 + 12 = 109 by 32, or 97 + 20 =
  // 117 by 44 when narrow.
  QSize sizeHint() const override {
    const QFontMetricsF fm(AppFonts::font(textStyle(12.5, 800, AppColors::brand)));
    const int w = int(std::ceil(fm.horizontalAdvance(text_))) + (narrow_ ? 20 : 12);
    return {w, narrow_ ? 44 : 32};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(AppFonts::font(textStyle(12.5, 800, AppColors::brand)));
    p.setPen(rgba(AppColors::brand));
    p.drawText(rect(), Qt::AlignCenter, text_);
    focusRing().paint(p, QRectF(rect()), 10, false);
  }

 private:
  QString text_;
  bool narrow_ = false;
};

// A white bordered card that holds one placeholder tile.
class SkeletonTileCard : public QWidget {
 public:
  SkeletonTileCard() { setObjectName(QStringLiteral("feedSkeletonTile")); }

 protected:
  void paintEvent(QPaintEvent*) override { paintCardFrame(this); }
};

// Returns a widget without a parent; showBody puts it in the page's layout, which then owns it.
// The context is used only to work out the padding, so the placeholders line up with the list that
// replaces them.
QWidget* feedSkeleton(const QWidget* context) {
  auto* w = new QWidget;
  auto* col = new QVBoxLayout(w);
  const QMarginsF m = appPadding(context, false);
  col->setContentsMargins(int(m.left()), int(m.top()), int(m.right()), 0);
  col->setSpacing(6);
  for (int i = 0; i < 5; ++i) {
    auto* card = new SkeletonTileCard;
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(10);
    Skeleton::Options disc;
    disc.circle = true;
    disc.width = 34;
    disc.height = 34;
    row->addWidget(new Skeleton(disc), 0, Qt::AlignTop);
    row->addWidget(new SkeletonParagraph(2), 1);
    col->addWidget(card);
  }
  // Takes up the spare height, so the five cards stay at the top instead of spreading over the
  // page.
  col->addStretch(1);
  return w;
}

}  // namespace

// ---------------------------------------------------------------- scope

StudentNotificationsScope::StudentNotificationsScope(std::function<void()> onOpen, QWidget* parent)
    : QWidget(parent), onOpen_(std::move(onOpen)) {
  setObjectName(QStringLiteral("StudentNotificationsScope"));
}

// The walk starts at the parent, so a scope never finds itself, and with nested scopes the nearest
// one wins. A null widget or a chain without a scope gives null.
StudentNotificationsScope* StudentNotificationsScope::find(const QWidget* w) {
  for (const QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
    if (auto* s = qobject_cast<StudentNotificationsScope*>(const_cast<QWidget*>(p))) return s;
  return nullptr;
}

// Outside a scope the result is an empty function. Callers must test it first, since calling an
// empty std::function throws.
std::function<void()> StudentNotificationsScope::maybeOf(const QWidget* w) {
  StudentNotificationsScope* s = find(w);
  return s ? s->onOpen() : std::function<void()>{};
}

// ---------------------------------------------------------------- bell

NotificationBell::NotificationBell(NotificationBellTone tone, QWidget* parent)
    : state::ConsumerWidget(parent), tone_(tone), ring_(std::make_unique<FocusRingPainter>(this)) {
  setObjectName(QStringLiteral("student-notification-bell"));
  setToolTip(QStringLiteral("Bildirishnomalar"));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
  AppA11y::markButton(this, spokenLabel(0));
  // Looked up here because a ParentChange sent while the base class is being constructed cannot
  // reach this class's event().
  findScope();
}

NotificationBell::~NotificationBell() = default;

// The badge stops at two digits: 99 gives "99", 100 gives "99+".
QString NotificationBell::badgeText(qint64 count) {
  return count < 100 ? QString::number(count) : QStringLiteral("99+");
}

// Speaks the exact number even where the badge is capped: 150 is read as "Bildirishnomalar: 150"
// while the badge shows "99+". Zero or less leaves the number out.
QString NotificationBell::spokenLabel(qint64 count) {
  return count < 1 ? QStringLiteral("Bildirishnomalar") : QStringLiteral("Bildirishnomalar: ") + QString::number(count);
}

// Keeps the size, focus and painting in step with whether a scope exists. The size hint jumps
// between 0 and 48 with the scope, so the layout has to be told, but only on a real change,
// because this also runs on every build.
void NotificationBell::findScope() {
  StudentNotificationsScope* s = StudentNotificationsScope::find(this);
  const bool changed = s != scope_.data();
  scope_ = s;
  setFocusPolicy(s ? Qt::StrongFocus : Qt::NoFocus);
  if (changed) {
    updateGeometry();
    update();
  }
}

void NotificationBell::build() {
  // Looked up again because Qt sends ParentChange only to the widget that is moved. When an
  // ancestor is moved into or out of a scope, the bell gets no such event.
  findScope();
  // Only with a scope is there a count to show; a bell outside fetches nothing.
  if (!scope_) return;
  const state::AsyncValue<qint64> v = watch(unreadNotificationsProvider);
  // During a reload and after a failed one the last count stays.
  if (v.hasValue()) count_ = v.value();
  AppA11y::markButton(this, spokenLabel(count_));
  update();
}

bool NotificationBell::event(QEvent* e) {
  switch (e->type()) {
    case QEvent::ParentChange:
      findScope();
      // Picks up the count under the new parent. A bell that is hidden and has never been built is
      // not marked.
      if (buildCount() > 0 || isVisible()) markNeedsBuild();
      break;
    case QEvent::FocusIn:
      ring_->setFocused(true);
      break;
    case QEvent::FocusOut:
      ring_->setFocused(false);
      break;
    default:
      break;
  }
  return state::ConsumerWidget::event(e);
}

// Holds the 40 px disc with 4 px on each side for the badge and focus ring. At 0 by 0 a bell
// outside a scope takes no room in its parent.
QSize NotificationBell::sizeHint() const { return scope_ ? QSize(48, 48) : QSize(0, 0); }

void NotificationBell::open() {
  if (!scope_) return;
  AppHaptics::selectionClick();
  // The callback is copied into a local, so it stays alive during the call even if opening the
  // page destroys the scope.
  if (auto f = scope_->onOpen()) f();
}

void NotificationBell::mouseReleaseEvent(QMouseEvent* e) {
  // Acts on release and only inside the bell, so a press can be cancelled by dragging off before
  // letting go.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) open();
}

void NotificationBell::keyPressEvent(QKeyEvent* e) {
  // Auto-repeat is left out so that holding the key down opens the page once.
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) && !e->isAutoRepeat()) {
    open();
    return;
  }
  state::ConsumerWidget::keyPressEvent(e);
}

void NotificationBell::paintEvent(QPaintEvent*) {
  if (!scope_) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool brand = tone_ == NotificationBellTone::brand;
  const QRectF button(4, 4, 40, 40);
  p.setPen(Qt::NoPen);
  p.setBrush(brand ? QColor(255, 255, 255, 41) : rgba(AppColors::brandTint));
  p.drawEllipse(button);
  p.setFont(AppIcons::font(24));
  p.setPen(brand ? rgba(AppColors::white) : rgba(AppColors::brand));
  const QChar glyph(count_ < 1 ? AppIcons::notificationsNone : AppIcons::notifications);
  p.drawText(button, Qt::AlignCenter, QString(glyph));
  if (count_ > 0) {
    // The badge keeps the nav chrome's text limit.
    const double scale = std::min(AppContext::of(this).textScale, 1.3);
    AppTextStyle s = textStyle(11, 800, AppColors::white);
    s.tabular = true;
    const QFont f = AppFonts::font(s, scale);
    const QString t = badgeText(count_);
    // At least as wide as it is high, so a single digit sits in a circle and longer text stretches
    // it into a pill. Text 20 wide gives 30.
    const double w = std::max(18.0, QFontMetricsF(f).horizontalAdvance(t) + 10);
    // The right edge sits 4 px past the disc, at 44 + 4 = 48, but never beyond the widget. A badge
    // 30 wide in a bell 48 wide therefore starts at x = 18 and grows to the left.
    const QRectF badge(std::min(button.right() + 4 - w, double(width()) - w), 2, w, 18);
    p.setBrush(rgba(AppColors::danger));
    p.drawRoundedRect(badge, 9, 9);
    p.setFont(f);
    p.setPen(rgba(AppColors::white));
    p.drawText(badge, Qt::AlignCenter, t);
  }
  ring_->paint(p, QRectF(rect()), 24, brand);
}

// ---------------------------------------------------------------- hero

HeroWithNotificationBell::HeroWithNotificationBell(QWidget* child, QWidget* parent)
    : QWidget(parent), child_(child) {
  // The child must not be null. It is reparented before the bell is created and the bell is raised
  // after it, because siblings stack in that order and the bell has to lie on top.
  child_->setParent(this);
  bell_ = new NotificationBell(NotificationBellTone::brand, this);
  bell_->raise();
}

// The child alone decides the height; the bell floats over it and adds nothing. A child without
// height-for-width answers with its size hint.
int HeroWithNotificationBell::heightForWidth(int w) const {
  return child_->hasHeightForWidth() ? child_->heightForWidth(w) : child_->sizeHint().height();
}

QSize HeroWithNotificationBell::sizeHint() const { return child_->sizeHint(); }

// There is no layout here, so both are placed by hand: the child fills the widget and the bell
// sits 10 px from the top right corner. At a width of 300 a 48 px bell starts at x = 242.
void HeroWithNotificationBell::resizeEvent(QResizeEvent*) {
  child_->setGeometry(rect());
  const QSize b = bell_->sizeHint();
  bell_->setGeometry(width() - 10 - b.width(), 10, b.width(), b.height());
  bell_->raise();
}

// ---------------------------------------------------------------- tile

NotificationTile::NotificationTile(const NotificationRow& row, std::function<void()> onTap, QWidget* parent)
    : TapControl(std::move(onTap), parent), row_(row) {
  setObjectName(QStringLiteral("notificationTile"));
  if (tappable()) setCursor(Qt::PointingHandCursor);
  AppA11y::markButton(this, row_.title);
  auto* lay = new QHBoxLayout(this);
  // The right margin of 22 keeps text clear of the unread dot, which is painted from width - 18 to
  // width - 10. The left and top margins, 14 and 12, are also the disc's position in paintEvent
  // and must change together with it.
  lay->setContentsMargins(14, 12, 22, 12);
  lay->setSpacing(10);
  lay->addSpacing(34 + 10);  // the painted disc and its gap
  auto* col = new QVBoxLayout;
  col->setSpacing(0);
  auto* title = new AppText(row_.title, textStyle(13.5, 800, AppColors::ink));
  // Lets a press on the text reach the tile instead of stopping at the label; the body and time
  // labels do the same.
  title->setAttribute(Qt::WA_TransparentForMouseEvents);
  col->addWidget(title);
  if (row_.body) {
    col->addSpacing(2);
    body_ = new AppText(*row_.body, textStyle(12, 500, AppColors::mutedText));
    body_->setAttribute(Qt::WA_TransparentForMouseEvents);
    col->addWidget(body_);
  }
  col->addSpacing(6);
  auto* time = new AppText(row_.timeLabel, textStyle(11.5, 600, AppColors::faintText));
  time->setAttribute(Qt::WA_TransparentForMouseEvents);
  col->addWidget(time);
  lay->addLayout(col, 1);
}

// The disc is painted and unknown to the layout, so short text could leave the tile too low for
// it. The floor is 12 + 34 + 12 = 58, the same number sizeHint uses.
int NotificationTile::heightForWidth(int w) const {
  const int h = layout()->totalHeightForWidth(w);
  return std::max(h, 12 + 34 + 12);
}

QSize NotificationTile::sizeHint() const {
  const QSize s = layout()->totalSizeHint();
  return {s.width(), std::max(s.height(), 58)};
}

void NotificationTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset centres the 1 px border on whole pixels, which keeps it sharp and inside
  // the widget.
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(rgba(AppColors::line), 1));
  p.setBrush(row_.isRead ? rgba(AppColors::white) : rgba(AppColors::brandWash));
  p.drawRoundedRect(r, 16, 16);
  const TonePair tone = toneColours(row_.tone);
  const QRectF disc(14, 12, 34, 34);
  p.setPen(Qt::NoPen);
  p.setBrush(rgba(tone.disc));
  p.drawEllipse(disc);
  AppTextStyle icon = textStyle(14, 800, tone.ink);
  p.setFont(AppFonts::font(icon, AppContext::of(this).textScale));
  p.setPen(rgba(tone.ink));
  p.drawText(disc, Qt::AlignCenter, row_.icon);
  if (!row_.isRead) {
    p.setPen(Qt::NoPen);
    p.setBrush(rgba(AppColors::brand));
    p.drawEllipse(QRectF(width() - 18, 10, 8, 8));
  }
  focusRing().paint(p, QRectF(rect()), 16, false);
}

// An ignored mouse event goes on to the parent widget. On the page that is the PressScale around
// the tile, which is given the same tap and shrinks while pressed.
void NotificationTile::mousePressEvent(QMouseEvent* e) { e->ignore(); }
void NotificationTile::mouseReleaseEvent(QMouseEvent* e) { e->ignore(); }

// ---------------------------------------------------------------- page

NotificationsScreen::NotificationsScreen(std::function<void()> onBack, QWidget* parent)
    : state::ConsumerWidget(parent), onBack_(std::move(onBack)) {
  setObjectName(QStringLiteral("NotificationsScreen"));
  lay_ = new QVBoxLayout(this);
  lay_->setContentsMargins(0, 0, 0, 0);
  lay_->setSpacing(0);

  header_ = new QWidget;
  header_->setObjectName(QStringLiteral("notificationsHeader"));
  auto* hl = new QHBoxLayout(header_);
  hl->setContentsMargins(10, 10, 18, 6);
  hl->setSpacing(6);
  // The callbacks hold a guarded pointer because they can be called later than this constructor;
  // once the page is gone they do nothing.
  QPointer<NotificationsScreen> self(this);
  back_ = new NavIconButton(AppIcons::chevronLeft, rgba(AppColors::ink), QStringLiteral("Orqaga"), [self] {
    if (self && self->onBack_) self->onBack_();
  });
  hl->addWidget(back_, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->setContentsMargins(0, 6, 0, 0);
  // The title and the unread label each get a row widget of their own, so that placeMarkAll can
  // add its button to the end of either one.
  titleRow_ = new QWidget;
  auto* tr = new QHBoxLayout(titleRow_);
  tr->setContentsMargins(0, 0, 0, 0);
  AppTextStyle ts = textStyle(21, 800, AppColors::ink).display();
  title_ = new AppText(QStringLiteral("Bildirishnomalar"), ts);
  title_->setMaxLines(1);
  tr->addWidget(title_, 1);
  texts->addWidget(titleRow_);
  labelRow_ = new QWidget;
  auto* lr = new QHBoxLayout(labelRow_);
  lr->setContentsMargins(0, 0, 0, 0);
  unread_ = new AppText(QString(), textStyle(12, 600, AppColors::mutedText));
  unread_->setObjectName(QStringLiteral("unreadLabel"));
  // Centred on its line: in a compact window "Hammasi o'qildi" (32 or 44 high) shares it.
  lr->addWidget(unread_, 1, Qt::AlignVCenter);
  texts->addWidget(labelRow_);
  hl->addLayout(texts, 1);
  lay_->addWidget(header_);
}

NotificationsScreen::~NotificationsScreen() = default;

QString NotificationsScreen::unreadLabel() const { return unread_->text(); }

// Searches only the body on show. List rows are handed over as factories, so a row whose widget
// has not been built yet has no tile here.
QList<NotificationTile*> NotificationsScreen::tiles() const {
  return body_ ? body_->findChildren<NotificationTile*>() : QList<NotificationTile*>{};
}

void NotificationsScreen::build() {
  value_ = watch(notificationFeedProvider);
  // Keeps the last loaded feed while value_ moves through loading or error, so the unread label
  // and the button do not vanish on a reload. It has to be set before placeMarkAll, which reads
  // it.
  if (value_.hasValue()) feed_ = value_.value();
  unread_->setText(feed_ ? feed_->unreadLabel : QString());
  placeMarkAll();
  rebuildBody();
}

void NotificationsScreen::resizeEvent(QResizeEvent* e) {
  state::ConsumerWidget::resizeEvent(e);
  const int compact = AppContext::of(this).isCompact() ? 1 : 0;
  AppTextStyle ts = title_->style();
  ts.size = AppContext::of(this).windowSize.width() < 380 ? 18 : 21;
  if (ts.size != title_->style().size) title_->setStyle(ts);
  // Crossing the compact boundary moves the button and changes the rows between single column and
  // grid, so both are redone. Other width changes leave them alone, and before the first build
  // there is nothing to redo.
  if (compact != shownCompact_ && buildCount() > 0) {
    placeMarkAll();
    rebuildBody();
  }
}

void NotificationsScreen::placeMarkAll() {
  const bool wanted = feed_ && feed_->unread != 0;
  const bool compact = AppContext::of(this).isCompact();
  if (markAll_) {
    // Hidden at once because deleteLater waits for the event loop; until then the old button would
    // show beside the new one.
    markAll_->hide();
    markAll_->deleteLater();
    markAll_ = nullptr;
  }
  if (!wanted) return;
  QPointer<NotificationsScreen> self(this);
  auto* action = new TextAction(QStringLiteral("Hammasi o'qildi"), [self] {
    if (self) runDetached(self->readAll(), "notifications.readAll");
  });
  action->setNarrow(AppContext::of(this).windowSize.width() < 380);
  markAll_ = action;
  // Compact: at the end of the unread label's line; else at the end of the header row.
  if (compact)
    static_cast<QHBoxLayout*>(labelRow_->layout())->addWidget(action);
  else
    static_cast<QHBoxLayout*>(titleRow_->layout())->addWidget(action);
}

// Takes over a new widget, which must not be the body already on show, since that one is scheduled
// for deletion here. The kind is stored so that rebuildBody can tell what it may keep.
void NotificationsScreen::showBody(QWidget* next, BodyKind kind) {
  if (body_) {
    lay_->removeWidget(body_);
    body_->hide();
    body_->deleteLater();
  }
  body_ = next;
  bodyKind_ = kind;
  lay_->addWidget(body_, 1);
}

// The order of the tests decides what is seen: a refresh keeps the present content, a first load
// shows the skeleton, then come the error, the empty page and the list. After a row is read, for
// instance, the refresh returns early and the new value then refills the same list.
void NotificationsScreen::rebuildBody() {
  const bool compact = AppContext::of(this).isCompact();
  shownCompact_ = compact ? 1 : 0;
  QPointer<NotificationsScreen> self(this);
  // After an invalidation what is on screen stays until the new result.
  if (value_.isRefreshing() && body_ && bodyKind_ != BodyKind::skeleton) return;
  if (value_.isLoading() && !value_.isRefreshing()) {
    showBody(feedSkeleton(this), BodyKind::skeleton);
    return;
  }
  if (value_.hasError()) {
    showBody(StateView::error(value_.errorText(),
                              [self] {
                                if (self) self->container().invalidate(notificationFeedProvider);
                              }),
             BodyKind::error);
    return;
  }
  if (!value_.hasValue()) return;  // a reload keeps what is shown
  const NotificationFeed& feed = value_.value();
  Refreshable::Options ro;
  // The empty page and the list share these options, so pulling down reloads the feed from either
  // one.
  ro.providers = {RefreshProvider(notificationFeedProvider)};
  if (feed.isEmpty()) {
    StateView::Options so;
    so.icon = AppIcons::notificationsNone;
    so.title = QStringLiteral("Hozircha bildirishnoma yo'q");
    ro.child = new RefreshableFill(new StateView(so));
    showBody(new Refreshable(ro), BodyKind::empty);
    return;
  }
  // Builds one row for both layouts. A read row gets an empty tap and so is not tappable. The
  // lambdas hold the guarded page pointer and a copy of the id, because they run long after this
  // method has returned.
  auto tileFor = [self](const NotificationRow& row) -> QWidget* {
    std::function<void()> tap;
    if (!row.isRead)
      tap = [self, id = row.id] {
        if (self) runDetached(self->markRead(id), "notifications.markRead");
      };
    // A tappable tile shrinks to 0.96 while pressed; one without a tap does not.
    auto* tile = new NotificationTile(row, tap);
    // The tile has already taken its own copy of the tap, so the original can be moved into the
    // wrapper.
    return new PressScale(tile, std::move(tap), 0.96);
  };
  std::vector<LazyItem> items;
  for (const NotificationGroup& g : feed.groups) {
    // The day is captured by value because the heading may be built after value_ has been
    // replaced, when a reference into the feed would dangle. The row captures below follow the
    // same rule.
    items.push_back(LazyItem::widget([day = g.day] {
      auto* w = new QWidget;
      auto* l = new QVBoxLayout(w);
      l->setContentsMargins(0, 14, 0, 10);
      AppTextStyle s = textStyle(11.5, 800, AppColors::faintText);
      s.letterSpacing = 0.6;
      auto* t = new AppText(day, s);
      t->setObjectName(QStringLiteral("dayHeading"));
      l->addWidget(t);
      return w;
    }));
    if (compact) {
      for (const NotificationRow& row : g.items)
        items.push_back(LazyItem::widget([tileFor, row] {
          auto* w = new QWidget;
          auto* l = new QVBoxLayout(w);
          l->setContentsMargins(0, 0, 0, 6);
          l->addWidget(tileFor(row));
          return w;
        }));
    } else {
      std::vector<std::function<QWidget*()>> cards;
      for (const NotificationRow& row : g.items) cards.push_back([tileFor, row] { return tileFor(row); });
      // In wide windows a whole day's cards form one list item, while the compact branch adds one
      // item per row.
      items.push_back(LazyItem(std::make_shared<CardGrid>(cards, 300, 6)));
    }
  }
  // A reload (after a read) fills the list on show, so the student keeps their place.
  if (bodyKind_ == BodyKind::list && list_) {
    // showBody does not reset list_, so the test of the body kind is what tells a list on show
    // from one already replaced by an error or empty page.
    list_->setChildren(std::move(items));
    return;
  }
  auto* list = new LazyListView(std::move(items), appPadding(this, false));
  list->setObjectName(QStringLiteral("notificationsList"));
  ro.child = list;
  showBody(new Refreshable(ro), BodyKind::list);
  list_ = list;
}

// The bells of the tabs count again also when the list was left meanwhile.
QCoro::Task<void> NotificationsScreen::markRead(QString id) {
  // Taken before the wait because the page may be destroyed while the call is running; after the
  // co_await no member of the page is touched. The id is a value parameter, so the coroutine keeps
  // its own copy.
  const state::KeptContainer kept = keepContainer();
  auto repo = read(progressRepositoryProvider);
  auto call = repo->markRead(id);
  co_await std::move(call);
  // Reached only when the call finishes without throwing. The tile is not changed ahead of time:
  // it turns read when the reloaded feed says so, and the bells follow through the second
  // provider.
  kept.invalidate(notificationFeedProvider, unreadNotificationsProvider);
}

// Works like markRead for the whole feed. The button goes away when the reloaded feed reports no
// unread rows and build calls placeMarkAll again.
QCoro::Task<void> NotificationsScreen::readAll() {
  const state::KeptContainer kept = keepContainer();
  auto repo = read(progressRepositoryProvider);
  auto call = repo->readAll();
  co_await std::move(call);
  kept.invalidate(notificationFeedProvider, unreadNotificationsProvider);
}
