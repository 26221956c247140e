/*
 * Puts together the student's workspace: a scaffold with the tab list, an offline bar, and a
 * switcher that shows either the tab pager or the notifications page. Tab taps, swipes, back and
 * the notification callbacks change tab_ and notificationsOpen_, then run sync(), which hands the
 * tabs to the scaffold and lets showPage() bring the content in line. build() takes the same path
 * when the profile or session changes, since either can add or remove the Team Lead tab. Swipes
 * are picked up by an application-wide event filter owned by the pager, which reports the new page
 * back to selectTab().
 */
#include "screens/student/student_screen.h"

#include <QtCore/QTimer>
#include <QtGui/QMouseEvent>
#include <QtGui/QTouchEvent>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

#include "core/auth_controller.h"
#include "core/kiosk_service.h"
#include "core/offline_service.h"
#include "core/offline_service_provider.h"
#include "screens/student/foiz_section.h"
#include "screens/student/journal_section.h"
#include "screens/student/profile_tab.h"
#include "screens/student/steps_section.h"
#include "screens/student/student_notifications.h"
#include "screens/student/team_lead_section.h"
#include "theme/app_colors.h"
#include "theme/app_context.h"
#include "theme/app_haptics.h"
#include "theme/app_icons.h"
#include "widgets/app_text.h"
#include "widgets/kit_accessible.h"
#include "widgets/motion.h"
#include "widgets/nav_chrome.h"
#include "widgets/offline_banner.h"

namespace {

constexpr QRgb kStudentPage = 0xFFF6F4FB;

double bodyLimitFor(AppWindowClass c) { return c == AppWindowClass::expanded ? 1180 : 720; }

}  // namespace

// The pager's gestures, seen before the page's own widgets take them: a
// touchpad's sideways scroll and a finger dragged sideways across the page.
// Vertical movement stays with the page.
class StudentTabPager::Swipes : public QObject {
 public:
  // The filter sits on the application, so it sees events for widgets created later on any page
  // without being installed on each. As a child of the pager it is destroyed, and thereby removed,
  // together with it.
  explicit Swipes(StudentTabPager* pager) : QObject(pager), pager_(pager) { qApp->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    switch (e->type()) {
      case QEvent::Wheel:
        // The order matters: kept() casts watched to a widget, which holds only after inside() has
        // checked it. Returning true here swallows the wheel event, while touch and mouse events
        // are only observed and still reach the page.
        return inside(watched) && !kept(watched, {}) && wheel(static_cast<QWheelEvent*>(e));
      case QEvent::TouchBegin:
      case QEvent::TouchEnd:
      case QEvent::TouchCancel:
        if (inside(watched)) touch(watched, static_cast<QTouchEvent*>(e));
        return false;
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease: {
        // A finger the page's widgets did not take as touch comes as a synthesized mouse.
        auto* m = static_cast<QMouseEvent*>(e);
        if (m->source() == Qt::MouseEventNotSynthesized || !inside(watched)) return false;
        const QPointF at = m->globalPosition();
        if (e->type() == QEvent::MouseButtonPress) start(watched, at);
        else finish(at);
        return false;
      }
      default:
        return false;
    }
  }

 private:
  // Every event of the application passes through here, so those for other windows, or arriving
  // while the pager is hidden, must be turned away.
  bool inside(QObject* watched) const {
    auto* w = qobject_cast<QWidget*>(watched);
    return w && pager_->isVisible() && (w == pager_ || pager_->isAncestorOf(w)) && w->window() == pager_->window();
  }
  // A horizontal list under the pointer keeps the gesture (a touch goes to
  // the pager itself: what lies under the finger decides).
  bool kept(QObject* watched, std::optional<QPointF> at) const {
    const QWidget* w = static_cast<QWidget*>(watched);
    if (at && w == pager_) w = pager_->childAt(pager_->mapFromGlobal(*at).toPoint());
    return keepsSidewaysGestures(w, pager_);
  }
  bool wheel(QWheelEvent* e) {
    if (e->phase() == Qt::ScrollBegin || e->phase() == Qt::ScrollEnd) {
      sum_ = 0;
      fired_ = false;
    }
    const QPoint d = e->pixelDelta().isNull() ? e->angleDelta() : e->pixelDelta();
    // A tie counts as vertical, so the page keeps the event and scrolls as usual.
    if (std::abs(d.x()) <= std::abs(d.y())) return false;
    // One page per touchpad gesture; its coasting tail moves nothing.
    if (fired_ || e->phase() == Qt::ScrollMomentum) return true;
    sum_ += d.x();
    // A third of the page, or three notches of a wheel without pixels.
    const double need = e->pixelDelta().isNull() ? 3 * 120 : std::max(60.0, pager_->width() / 3.0);
    if (std::abs(sum_) < need) return true;
    // As on a horizontal scroll bar: a negative delta moves on towards the end.
    const int step = sum_ < 0 ? 1 : -1;
    sum_ = 0;
    // An event without phases has no begin or end to clear the flag, so it is never set for one;
    // otherwise a plain wheel would turn one page and then be stuck.
    fired_ = e->phase() != Qt::NoScrollPhase;
    pager_->swipe(step);
    return true;
  }
  void touch(QObject* watched, QTouchEvent* e) {
    if (e->points().isEmpty()) return;
    const QPointF at = e->points().first().globalPosition();
    if (e->type() == QEvent::TouchBegin) start(watched, at);
    else if (e->type() == QEvent::TouchEnd) finish(at);
    else down_.reset();
  }
  // A press on something that keeps sideways gestures also clears an older start point, so the
  // coming release cannot be measured from it.
  void start(QObject* watched, QPointF at) {
    if (kept(watched, at)) down_.reset();
    else down_ = at;
  }
  void finish(QPointF at) {
    if (!down_) return;
    const QPointF d = at - *down_;
    // Cleared before any decision, so a release that Qt passes on from a child to its parents
    // cannot turn the page twice.
    down_.reset();
    // The drag must cover a quarter of the page, at least 48 px, and be twice as wide as high. On
    // a 400 px page, 120 px left with 50 px down moves on one page (120 >= 100 on both counts);
    // with 70 px down it does nothing, as 140 exceeds 120.
    if (std::abs(d.x()) < std::max(48.0, pager_->width() / 4.0) || std::abs(d.x()) < 2 * std::abs(d.y())) return;
    pager_->swipe(d.x() < 0 ? 1 : -1);
  }

  StudentTabPager* pager_;
  double sum_ = 0;
  bool fired_ = false;
  std::optional<QPointF> down_;
};

StudentTabPager::StudentTabPager(int pageCount, int initialPage, std::function<void()> onOpen,
                                 std::function<void(int)> onPageChanged)
    : StudentNotificationsScope(std::move(onOpen)),
      count_(pageCount),
      page_(initialPage),
      onPageChanged_(std::move(onPageChanged)) {
  setAttribute(Qt::WA_AcceptTouchEvents);
  new Swipes(this);
}

// Does not call onPageChanged_: the screen makes this call from selectTab(), and a report would
// lead straight back into it. The page is taken as given, without clamping.
void StudentTabPager::jumpToPage(int page) {
  ++jumps_;
  page_ = page;
}

void StudentTabPager::swipe(int step) {
  // Needs at least one page, since clamp requires its upper bound not to lie below 0. At either
  // end the result equals page_ and nothing is reported.
  const int next = std::clamp(page_ + step, 0, count_ - 1);
  if (next == page_) return;
  // Stored before the callback, because selectTab() relies on the pager having moved already when
  // the change comes from a swipe.
  page_ = next;
  if (onPageChanged_) onPageChanged_(next);
}

bool studentIsTeamLead(const MeProfile* profile, const std::optional<SessionUser>& user) {
  // A loaded student part wins even when it says no: a session user marked as team lead still gets
  // false if the profile's student part has false.
  if (profile && profile->student) return profile->student->isTeamLead;
  return user && user->isTeamLead;
}

// The labels double as keys: bodyFor() chooses the page by them and showPage() compares them to
// see whether the page must change. Renaming one here without bodyFor() would make that tab show
// the profile page.
std::vector<SideNavItem> studentTabs(bool teamLead) {
  std::vector<SideNavItem> out{
      {QStringLiteral("Qadamlar"), AppIcons::stairs, std::nullopt, SideNavBadgeTone::accent},
      {QStringLiteral("Foizim"), AppIcons::trendingUp, std::nullopt, SideNavBadgeTone::accent},
      {QStringLiteral("Jurnal"), AppIcons::schedule, std::nullopt, SideNavBadgeTone::accent},
  };
  if (teamLead) out.push_back({QStringLiteral("Team Lead"), AppIcons::verifiedUser, std::nullopt, SideNavBadgeTone::accent});
  out.push_back({QStringLiteral("Profil"), AppIcons::person, std::nullopt, SideNavBadgeTone::accent});
  return out;
}

StudentScreen::StudentScreen(QWidget* parent) : state::ConsumerWidget(parent) {
  setObjectName(QStringLiteral("StudentScreen"));
  tabs_ = studentTabs(false);

  auto* body = new QWidget;
  body->setObjectName(QStringLiteral("studentBody"));
  auto* bl = new QVBoxLayout(body);
  bl->setContentsMargins(0, 0, 0, 0);
  bl->setSpacing(0);
  bl->addWidget(new OfflineBanner);
  switcher_ = new SectionSwitcher;
  bl->addWidget(switcher_, 1);

  AppAdaptiveScaffold::Options o;
  o.items = tabs_;
  o.selectedIndex = 0;
  o.onSelect = [this](int i) { selectTab(i); };
  o.body = body;
  o.compactNav = AppCompactNav::bottomBar;
  o.tone = AppNavTone::light;
  o.maxWidth = 720;  // until the first layout tells the window class
  o.background = QColor::fromRgba(kStudentPage);
  scaffold_ = new AppAdaptiveScaffold(std::move(o));

  QPointer<StudentScreen> self(this);
  auto* back = new AppBackScope(scaffold_, AppBackScope::now([self] { return self ? self->onBack() : BackReply::none(); }),
                                false, this);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(back);
}

StudentScreen::~StudentScreen() = default;

// tab_ may lie past the end when the Team Lead tab goes away: with tab_ at 4 and four tabs left
// this gives 3, the profile. tab_ itself stays as it was.
int StudentScreen::selectedIndex() const { return std::clamp(tab_, 0, int(tabs_.size()) - 1); }

void StudentScreen::showEvent(QShowEvent* e) {
  state::ConsumerWidget::showEvent(e);
  if (started_) return;
  started_ = true;
  // After the first frame; nobody waits for either.
  QPointer<StudentScreen> self(this);
  QTimer::singleShot(0, this, [self] {
    if (!self) return;
    auto kiosk = self->read(kioskServiceProvider);
    auto service = self->read(offlineServiceProvider);
    if (kiosk)
      runDetached([](std::shared_ptr<KioskService> k) -> QCoro::Task<void> {
        // The service is a coroutine parameter and not a lambda capture: the parameter is kept in
        // the coroutine frame across the await, while a capture would vanish with the temporary
        // lambda.
        auto enter = k->enterKiosk();
        co_await std::move(enter);
      }(kiosk), "kiosk.enter");
    if (service)
      runDetached([](std::shared_ptr<OfflineService> s) -> QCoro::Task<void> {
        auto ready = s->onStudentReady();
        co_await std::move(ready);
      }(service), "offline.studentReady");
  });
}

void StudentScreen::build() {
  profile_ = watch(studentMeProvider);
  const AuthState auth = watch(authControllerProvider);
  const std::optional<SessionUser> user = auth.session ? std::optional<SessionUser>(auth.session->user) : std::nullopt;
  // The last known name is kept while the profile has no value, so the steps page does not lose
  // it.
  if (profile_.hasValue()) lastName_ = profile_.value().fullName;
  tabs_ = studentTabs(studentIsTeamLead(profile_.valueOrNull(), user));
  sync();
  // Done after sync(), which may just have replaced page_. With the notifications open page_ is
  // null, both casts give null and nothing is updated.
  if (auto* profile = qobject_cast<ProfileTab*>(page_.data())) profile->setProfile(profile_);
  if (auto* steps = qobject_cast<StepsSection*>(page_.data())) steps->setFullName(lastName_);
}

void StudentScreen::sync() {
  scaffold_->setItems(tabs_);
  scaffold_->setSelectedIndex(selectedIndex());
  // A rebuilt pager, or the page of the label now selected.
  showPage();
}

// Any label not matched above the end falls through to the profile page. Each call builds a fresh
// page, so a page's own state does not survive leaving its tab.
QWidget* StudentScreen::bodyFor(const QString& label) {
  ++pagesBuilt_;
  if (label == QStringLiteral("Qadamlar")) return new StepsSection(lastName_);
  if (label == QStringLiteral("Foizim")) return new FoizSection;
  if (label == QStringLiteral("Jurnal")) return new JournalSection;
  if (label == QStringLiteral("Team Lead")) return new TeamLeadSection;
  QPointer<StudentScreen> self(this);
  return new ProfileTab(profile_, [self] {
    if (self) self->openNotifications();
  });
}

void StudentScreen::resizeEvent(QResizeEvent* e) {
  state::ConsumerWidget::resizeEvent(e);
  const double limit = bodyLimitFor(AppContext::of(this).windowClass());
  // bodyLimit_ starts at the same 720 the scaffold was given, so the scaffold is touched only when
  // the window class really changes the limit.
  if (limit != bodyLimit_) {
    bodyLimit_ = limit;
    scaffold_->setMaxWidth(limit);
  }
}

QWidget* StudentScreen::makePager() {
  QPointer<StudentScreen> self(this);
  auto* pager = new StudentTabPager(
      int(tabs_.size()), selectedIndex(),
      [self] {
        if (self) self->openNotifications();
      },
      [self](int page) {
        if (self) self->selectTab(page, true);
      });
  pagerLayout_ = new QVBoxLayout(pager);
  pagerLayout_->setContentsMargins(0, 0, 0, 0);
  pager_ = pager;
  // The old page belonged to the previous pager. Forgetting it and its label keeps showPage() from
  // taking the new, empty pager as already filled.
  page_ = nullptr;
  pageLabel_.clear();
  return pager;
}

void StudentScreen::showPage() {
  if (notificationsOpen_) {
    QPointer<StudentScreen> self(this);
    switcher_->show(QStringLiteral("notify"), [self]() -> QWidget* {
      auto* page = new NotificationsScreen([self] {
        if (self) self->closeNotifications();
      });
      KitAccessible::page(page, QStringLiteral("Bildirishnomalar"));
      return page;
    });
    pager_ = nullptr;
    page_ = nullptr;
    pageLabel_.clear();
    return;
  }
  // The builder has to run inside show(), because pager_ is used right after it. A null pager_
  // forces a new one even if the switcher's key is still the tabs.
  if (!pager_ || switcher_->key() != QVariant(QStringLiteral("tabs")))
    switcher_->show(QStringLiteral("tabs"), [this] { return makePager(); });
  pager_->setPageCount(int(tabs_.size()));
  const QString label = tabs_[size_t(selectedIndex())].label;
  if (page_ && label == pageLabel_) return;
  // Only the page on show exists; the old one goes later in the event loop.
  if (page_) {
    // A swipe arrives here from the event filter while a widget of this very page is being sent
    // the event, so the page must not be deleted on the spot. It is hidden at once to leave no
    // trace until then.
    pagerLayout_->removeWidget(page_);
    page_->hide();
    page_->deleteLater();
  }
  page_ = bodyFor(label);
  KitAccessible::page(page_, label);
  pageLabel_ = label;
  pagerLayout_->addWidget(page_);
  page_->show();
}

void StudentScreen::selectTab(int index, bool fromSwipe) {
  const int old = tab_;
  const bool wasOpen = notificationsOpen_;
  // Both fields must be set before sync(), as a new pager reads its first page from
  // selectedIndex(). With the notifications open over tab 0, choosing tab 2 closes them and builds
  // the pager on page 2; choosing tab 0 closes them without the haptic click.
  tab_ = index;
  notificationsOpen_ = false;
  if (wasOpen) pager_ = nullptr;  // the pager comes back anew on this tab
  if (index != old) AppHaptics::selectionClick();
  // A swipe has moved the pager already; a new pager starts on the tab.
  if (!fromSwipe && !wasOpen && pager_) pager_->jumpToPage(index);
  sync();
}

void StudentScreen::openNotifications() {
  notificationsOpen_ = true;
  sync();
}

void StudentScreen::closeNotifications() {
  notificationsOpen_ = false;
  pager_ = nullptr;
  sync();
}

// Undoes one level per call. With the notifications open over tab 2, the first back closes them,
// the second goes to tab 0 and the third returns none, leaving the decision to the back scope.
BackReply StudentScreen::onBack() {
  if (notificationsOpen_) {
    closeNotifications();
    return BackReply::handled();
  }
  if (tab_ != 0) {
    selectTab(0);
    return BackReply::handled();
  }
  return BackReply::none();
}
