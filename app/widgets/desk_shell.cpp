/*
 * Runs a staff desk: one selected index decides what the side panel, the drawer, the page header
 * and the body show. Clicks, posted jumps and back change that index, new provider values change
 * the person's name and subtitle, and each of these paths ends in DeskShell::sync(), which pushes
 * the whole state into the child widgets. The header in turn funnels item, opener and context
 * changes through restyle(), which sets texts and visibility first and then places the children by
 * hand.
 */
#include "widgets/desk_shell.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "core/app_clock.h"
#include "core/auth_controller.h"
#include "core/me_provider.h"
#include "core/offline_service.h"
#include "core/user_role.h"
#include "theme/app_colors.h"
#include "theme/app_context.h"
#include "theme/app_fonts.h"
#include "theme/app_icons.h"
#include "widgets/app_text.h"
#include "widgets/kit_accessible.h"
#include "widgets/motion.h"

// ---------------------------------------------------------------- jumps

SectionJumpChannel::SectionJumpChannel(QObject* parent) : QObject(parent) {}

// Incremented before use, so the first post gets 1 and the 0 of a default SectionJump never equals
// a posted serial.
int SectionJumpChannel::nextSerial() {
  static int serial = 0;  // one counter for the whole process, never reset
  return ++serial;
}

// The value is stored before the signal, because listeners take the request from value(). The
// index is not checked here; DeskShell::onJump() clamps it.
void SectionJumpChannel::post(int index) {
  value_ = SectionJump{index, nextSerial()};
  emit changed();
}

// ---------------------------------------------------------------- pure rules

std::optional<QString> deskFooterSubtitle(const std::optional<MeProfile>& profile,
                                          const std::optional<SessionUser>& user) {
  // The profile decides the role when both are given. A student count hides the branch even when
  // it is 0, since the test is for presence, not for the number. With only a session user the
  // result is the role label alone.
  QStringList parts;
  if (profile) parts << user_role::label(profile->role);
  else if (user) parts << user_role::label(user->role);
  if (profile) {
    if (profile->assignedStudentCount)
      parts << QString::number(*profile->assignedStudentCount) + QStringLiteral(" o'quvchi");
    else if (profile->branch)
      parts << profile->branch->name;
  }
  if (parts.isEmpty()) return std::nullopt;
  return parts.join(QStringLiteral(" · "));
}

QString todayChipText(QDate day) {
  static const char* const weekdays[] = {"Dushanba", "Seshanba", "Chorshanba", "Payshanba",
                                         "Juma",     "Shanba",   "Yakshanba"};
  static const char* const months[] = {"yanvar", "fevral", "mart",    "aprel",  "may",    "iyun",
                                       "iyul",   "avgust", "sentabr", "oktabr", "noyabr", "dekabr"};
  // An invalid date has weekday and month 0, which would index both tables at -1. For a valid one
  // Qt counts Monday as 1, so Monday 14 December reads entries 0 and 11.
  if (!day.isValid()) return {};
  return QString::fromLatin1(weekdays[day.dayOfWeek() - 1]) + QStringLiteral(", ") + QString::number(day.day()) +
         QStringLiteral("-") + QString::fromLatin1(months[day.month() - 1]);
}

double deskTitleSize(AppWindowClass c) {
  switch (c) {
    case AppWindowClass::compact: return 18;
    case AppWindowClass::medium: return 19;
    case AppWindowClass::expanded: break;
  }
  return 23;
}

// ---------------------------------------------------------------- header

namespace {

QColor rgba(QRgb c) { return QColor::fromRgba(c); }

// A painted pill: text with an optional leading glyph and border.
class Pill : public QWidget {
 public:
  // A glyph of 0 means none and reserves no room; a fully transparent border means no outline.
  struct Look {
    QColor fill, border, text, glyphColor;
    AppTextStyle style;
    double padX = 10, padY = 2;
    char16_t glyph = 0;
  };
  explicit Pill(Look look, QWidget* parent = nullptr) : QWidget(parent), look_(std::move(look)) {}
  void setText(const QString& t) {
    text_ = t;
    setAccessibleName(t);
    updateGeometry();
    update();
  }
  void setLook(Look look) {
    look_ = std::move(look);
    updateGeometry();
    update();
  }
  QString text() const { return text_; }
  const Look& look() const { return look_; }
  // A text 40 px wide with padX 14 and a glyph needs 40 + 28 + 22 = 90 px, and 91 is returned. The
  // spare pixel, with the one added to the text rectangle in paintEvent(), keeps fractional text
  // widths from being cut.
  QSize sizeHint() const override {
    const QFontMetricsF fm(font());
    double w = fm.horizontalAdvance(text_) + 2 * look_.padX;
    if (look_.glyph) w += 16 + 6;
    const double h = std::max(fm.ascent() + fm.descent(), look_.glyph ? 16.0 : 0.0) + 2 * look_.padY;
    return {int(std::ceil(w)) + 1, int(std::ceil(h))};
  }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  // Hides the non-virtual QWidget::font(), so measuring and painting share one font at the current
  // text scale. Nothing is cached, so a new scale needs only a relayout and repaint.
  QFont font() const { return AppFonts::font(look_.style, AppContext::of(this).textScale); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF r = QRectF(rect());
    if (look_.border.alpha() > 0) {
      p.setPen(QPen(look_.border, 1));
      // The 1-px pen is centred on the path; moving the path in by half a pixel keeps the whole
      // line inside the widget.
      r.adjust(0.5, 0.5, -0.5, -0.5);
    } else {
      p.setPen(Qt::NoPen);
    }
    p.setBrush(look_.fill);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    double x = look_.padX;
    if (look_.glyph) {
      p.setFont(AppIcons::font(16));
      p.setPen(look_.glyphColor);
      p.drawText(QRectF(x, (height() - 16) / 2.0, 16, 16), Qt::AlignCenter, QString(QChar(look_.glyph)));
      x += 16 + 6;
    }
    p.setFont(font());
    p.setPen(look_.text);
    p.drawText(QRectF(x, 0, width() - x - look_.padX + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, text_);
  }

 private:
  Look look_;
  QString text_;
};

Pill::Look countLook(SideNavBadgeTone tone) {
  Pill::Look l;
  l.fill = badgeColor(tone);
  l.border = Qt::transparent;
  l.text = Qt::white;
  l.style = AppTheme::light().text.bodyMedium.ui().withTabular().withSize(12.5).withWeight(800);
  l.padX = 10;
  l.padY = 2;
  return l;
}

Pill::Look todayLook() {
  Pill::Look l;
  l.fill = Qt::white;
  l.border = rgba(AppColors::line);
  l.text = rgba(AppColors::mutedText);
  l.glyphColor = rgba(AppColors::faintText);
  l.glyph = AppIcons::calendarToday;
  l.style = AppTheme::light().text.bodyMedium.ui().withSize(12.5).withColor(rgba(AppColors::mutedText));
  l.padX = 14;
  l.padY = 6;
  return l;
}

}  // namespace

DeskPageHeader::DeskPageHeader(QWidget* parent) : QWidget(parent) {
  menu_ = new NavIconButton(AppIcons::menu, rgba(AppColors::ink), QStringLiteral("Bo'limlar"),
                            [this] {
                              // Calls a copy, so the running function stays alive even if it leads
                              // to setOpener() replacing open_.
                              if (auto f = open_) f();
                            },
                            false, this);
  menu_->hide();
  title_ = new AppText(QString(), AppTheme::light().text.headlineLarge.display(), this);
  title_->setMaxLines(2);
  count_ = new Pill(countLook(SideNavBadgeTone::accent), this);
  count_->hide();
  today_ = new Pill(todayLook(), this);
  today_->hide();
  QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
  sp.setHeightForWidth(true);
  setSizePolicy(sp);
  // Touches the title and both pills, so it must follow their creation.
  restyle();
}

QWidget* DeskPageHeader::menuButton() const { return open_ ? menu_ : nullptr; }
// isHidden() reports the chip's own flag, while isVisible() would also be false as long as a
// parent is not shown. Layout before the first show depends on this difference.
bool DeskPageHeader::todayShown() const { return !today_->isHidden(); }

// Comparing the day as well lets the first sync after midnight in Tashkent renew the date chip
// although the item is the same.
void DeskPageHeader::setItem(const SideNavItem& item) {
  // The desk syncs on every data change: the same item on the same day keeps
  // the header as it is, with no relayout under it.
  if (item == item_ && styledDay_ == AppClock::tashkent().date()) return;
  item_ = item;
  restyle();
}

// open_ must be set before restyle(), because the paddings and the title's left edge depend on it.
void DeskPageHeader::setOpener(std::function<void()> open) {
  open_ = std::move(open);
  menu_->setVisible(bool(open_));
  restyle();
}

void DeskPageHeader::restyle() {
  const AppWindowClass wc = AppContext::of(this).windowClass();
  title_->setStyle(AppTheme::light().text.headlineLarge.display().withSize(deskTitleSize(wc)));
  title_->setText(item_.label);
  // The header file declares the chips as plain QWidget since Pill is local here; the cast holds
  // because the constructor only ever stores Pills in these fields.
  auto* count = static_cast<Pill*>(count_);
  if (item_.badge) {
    count->setLook(countLook(item_.badgeTone));
    count->setText(*item_.badge);
    count->show();
  } else {
    count->hide();
  }
  auto* today = static_cast<Pill*>(today_);
  const bool expanded = wc == AppWindowClass::expanded;
  // Read when built; the chip has no timer of its own.
  styledDay_ = AppClock::tashkent().date();
  if (expanded) today->setText(todayChipText(styledDay_));
  today->setVisible(expanded);
  // A new title or chip can change the wanted height, so the parent layout is told. The children
  // are also placed at once, since an unchanged header size would bring no resize event.
  updateGeometry();
  int h = 0;
  place(width(), &h);
}

// Chips keep their full width and the title gets what is left. At width 1000 without an opener,
// with a 150-px date, a 30-px count and a 300-px title, the title may use 812 - 28 - 40 = 744 px
// and so keeps 300; the count starts at 338 and the date at 822.
void DeskPageHeader::place(int width, int* heightOut) const {
  const bool opener = bool(open_);
  const int padL = opener ? 6 : 28, padT = opener ? 6 : 14, padR = opener ? 14 : 28, padB = opener ? 6 : 14;
  int x = padL;
  const int right = width - padR;
  // A default QSize is invalid, so isValid() further down doubles as the test for a shown chip.
  const QSize todaySize = today_->isHidden() ? QSize() : today_->sizeHint();
  const QSize countSize = count_->isHidden() ? QSize() : count_->sizeHint();
  int titleRight = right;
  if (!today_->isHidden()) titleRight -= todaySize.width() + 10;
  const int menuW = opener ? 48 : 0;
  if (opener) x += menuW + 6;
  const int countW = countSize.isValid() ? countSize.width() + 10 : 0;
  const int titleNatural = title_->sizeHint().width();
  // In a very narrow header the remainder can be zero or negative; the floor of 1 keeps the width
  // usable.
  const int titleW = std::max(1, std::min(titleNatural, titleRight - x - countW));
  const int titleH = title_->heightForWidth(titleW);
  int rowH = std::max({titleH, opener ? 48 : 0, countSize.isValid() ? countSize.height() : 0,
                       todaySize.isValid() ? todaySize.height() : 0});
  if (heightOut) *heightOut = padT + rowH + padB;
  // Centres on the computed row, not on the widget's real height, so any extra height stays below
  // the content.
  const int cy = padT + rowH / 2;
  if (opener) menu_->setGeometry(padL, cy - 24, 48, 48);
  title_->setGeometry(x, cy - titleH / 2, titleW, titleH);
  if (countSize.isValid())
    count_->setGeometry(x + titleW + 10, cy - countSize.height() / 2, countSize.width(), countSize.height());
  if (todaySize.isValid())
    today_->setGeometry(right - todaySize.width(), cy - todaySize.height() / 2, todaySize.width(), todaySize.height());
}

int DeskPageHeader::heightForWidth(int w) const {
  // Measuring only: the same arithmetic as place() without moving anything.
  const bool opener = bool(open_);
  const int padL = opener ? 6 : 28, padT = opener ? 6 : 14, padR = opener ? 14 : 28, padB = opener ? 6 : 14;
  const QSize todaySize = today_->isHidden() ? QSize() : today_->sizeHint();
  const QSize countSize = count_->isHidden() ? QSize() : count_->sizeHint();
  int titleRight = w - padR;
  if (todaySize.isValid()) titleRight -= todaySize.width() + 10;
  // 54 is the 48-px button plus the 6-px gap of place(). Paddings and gaps must be changed in both
  // methods, or the reported height no longer fits the placed children.
  const int x = padL + (opener ? 54 : 0);
  const int countW = countSize.isValid() ? countSize.width() + 10 : 0;
  const int titleW = std::max(1, std::min(title_->sizeHint().width(), titleRight - x - countW));
  const int rowH = std::max({title_->heightForWidth(titleW), opener ? 48 : 0,
                             countSize.isValid() ? countSize.height() : 0, todaySize.isValid() ? todaySize.height() : 0});
  return padT + rowH + padB;
}

QSize DeskPageHeader::sizeHint() const { return {600, heightForWidth(600)}; }

void DeskPageHeader::resizeEvent(QResizeEvent*) {
  int h = 0;
  place(width(), &h);
}

bool DeskPageHeader::event(QEvent* e) {
  // The window class and text scale come from the context, and the title size, the pill widths and
  // the date chip's visibility follow from them.
  if (e->type() == AppContext::eventType()) restyle();
  return QWidget::event(e);
}

void DeskPageHeader::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), rgba(AppColors::page));
  p.fillRect(QRect(0, height() - 1, width(), 1), rgba(AppColors::line));
}

// ---------------------------------------------------------------- shell

DeskShell::DeskShell(QString roleLabel, std::vector<DeskSection> sections, bool dark, SectionJumpChannel* jumps,
                     QWidget* parent)
    : state::ConsumerWidget(parent), roleLabel_(std::move(roleLabel)), sections_(std::move(sections)), dark_(dark) {
  setObjectName(QStringLiteral("DeskShell"));
  // Created before the body: the panel comes first in the focus order.
  panel_ = makePanel();
  header_ = new DeskPageHeader;
  switcher_ = new SectionSwitcher;

  AppAdaptiveScaffold::Options o;
  o.items = items();
  o.selectedIndex = current();
  o.onSelect = [this](int i) { select(i); };
  o.body = switcher_;
  o.compactNav = AppCompactNav::drawer;
  o.tone = dark_ ? AppNavTone::dark : AppNavTone::brand;
  o.expandedNav = panel_;
  // Each call makes a new panel. The QPointer becomes null when that panel is deleted, and sync()
  // then skips it.
  o.drawerNav = [this]() -> QWidget* {
    drawerPanel_ = makePanel();
    return drawerPanel_.data();
  };
  // Hands out the same header every time and changes only its opener; an empty one hides the menu
  // button.
  o.header = [this](std::function<void()> open) -> QWidget* {
    header_->setOpener(std::move(open));
    return header_;
  };
  o.maxWidth = 1180;
  o.background = rgba(AppColors::page);
  scaffold_ = new AppAdaptiveScaffold(std::move(o));

  // The handler checks the shell through a QPointer, so a back request after its destruction
  // answers none.
  QPointer<DeskShell> self(this);
  backScope_ = new AppBackScope(scaffold_, AppBackScope::now([self] { return self ? self->back() : BackReply::none(); }),
                                false, this);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(backScope_);
  setJumps(jumps);
  // Needs the panel, header, switcher and scaffold, so it runs last.
  sync();
}

DeskShell::~DeskShell() {
  // Cuts the channel off while the members still exist; QObject's own destructor would do so only
  // after they are gone.
  if (jumpConnection_) disconnect(jumpConnection_);
}

std::vector<SideNavItem> DeskShell::items() const {
  std::vector<SideNavItem> out;
  for (const auto& s : sections_) out.push_back(s.item);
  return out;
}

// The stored index stays as it was: with 4 selected and three sections left this gives 2, and 4
// again once five are back. The empty case returns early because clamp needs an upper bound not
// below the lower one.
int DeskShell::current() const {
  if (sections_.empty()) return 0;
  return std::clamp(selected_, 0, int(sections_.size()) - 1);
}

QWidget* DeskShell::currentBody() const { return switcher_->current(); }

// Starts from the present selection and identity, so a drawer opened late is right at once; later
// changes reach it through sync().
SideNav* DeskShell::makePanel() {
  SideNav::Options o;
  o.roleLabel = roleLabel_;
  o.items = items();
  o.selectedIndex = current();
  o.onSelect = [this](int i) { selectFromPanel(i); };
  o.userName = name_;
  o.userSubtitle = subtitle_;
  o.dark = dark_;
  o.onLogout = [this] { logout(); };
  o.loading = loading_;
  return new SideNav(std::move(o));
}

void DeskShell::build() {
  const state::AsyncValue<MeProfile> me = watch(meProvider);
  const AuthState auth = watch(authControllerProvider);
  // A failed reload holds no value: the profile seen last stays.
  if (me.hasValue()) lastProfile_ = me.value();
  user_ = auth.session ? std::optional<SessionUser>(auth.session->user) : std::nullopt;
  name_ = lastProfile_ ? lastProfile_->fullName : user_ ? user_->fullName : QString();
  subtitle_ = deskFooterSubtitle(lastProfile_, user_);
  // A session user already supplies a name and role, so loading is reported only without one.
  loading_ = me.isLoading() && !user_;
  sync();
}

// Safe to repeat with unchanged state, and does nothing without sections.
void DeskShell::sync() {
  if (sections_.empty()) return;
  const int cur = current();
  const std::vector<SideNavItem> list = items();
  for (SideNav* nav : {panel_, drawerPanel_.data()}) {
    if (!nav) continue;
    nav->setItems(list);
    nav->setSelectedIndex(cur);
    nav->setUser(name_, subtitle_, loading_);
  }
  scaffold_->setItems(list);
  scaffold_->setSelectedIndex(cur);
  header_->setItem(sections_[size_t(cur)].item);
  switcher_->show(QVariant(cur), sections_[size_t(cur)].body);
  // Must follow show(), so that the label goes to the body now current and not to the one it
  // replaced.
  KitAccessible::page(switcher_->current(), sections_[size_t(cur)].item.label);
}

void DeskShell::setSections(std::vector<DeskSection> sections) {
  // An empty list is ignored and the old sections stay, so a desk that has sections never loses
  // them all.
  if (sections.empty()) return;
  sections_ = std::move(sections);
  sync();
}

void DeskShell::setJumps(SectionJumpChannel* jumps) {
  // Setting the same channel again keeps the one connection; null only detaches.
  if (jumps == jumps_) return;
  if (jumpConnection_) disconnect(jumpConnection_);
  jumpConnection_ = {};
  jumps_ = jumps;
  // The value present now is not acted upon; only later posts are.
  if (jumps_) jumpConnection_ = connect(jumps_, &SectionJumpChannel::changed, this, &DeskShell::onJump);
}

void DeskShell::onJump() {
  if (!jumps_ || !jumps_->value() || sections_.empty()) return;
  // Clamped when stored, unlike select(): a jump to 9 among four sections stores 3.
  selected_ = std::clamp(jumps_->value()->index, 0, int(sections_.size()) - 1);
  sync();
}

void DeskShell::select(int index) {
  selected_ = index;
  sync();
}

// The fixed panel and the drawer share this callback, so closeDrawer() is also called for clicks
// in the fixed panel.
void DeskShell::selectFromPanel(int index) {
  select(index);
  scaffold_->closeDrawer();
}

BackReply DeskShell::back() {
  // Tests the clamped index, so a stored 3 with a single section already counts as the first.
  if (current() == 0) return BackReply::none();
  selected_ = 0;
  sync();
  return BackReply::handled();
}

void DeskShell::logout() {
  AuthController& auth = read(authControllerProvider.notifier());
  // The logout task is handed over and not awaited, so nothing here depends on its outcome.
  runDetached(auth.logout(), "logout");
}
