#include "screens/student/student_screen.h"

#include <QtCore/QTimer>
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
#include "widgets/motion.h"
#include "widgets/nav_chrome.h"
#include "widgets/offline_banner.h"

namespace {

constexpr QRgb kStudentPage = 0xFFF6F4FB;

}  // namespace

bool studentIsTeamLead(const MeProfile* profile, const std::optional<SessionUser>& user) {
  if (profile && profile->student) return profile->student->isTeamLead;
  return user && user->isTeamLead;
}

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
  o.maxWidth = 1180;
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
  if (profile_.hasValue()) lastName_ = profile_.value().fullName;
  tabs_ = studentTabs(studentIsTeamLead(profile_.valueOrNull(), user));
  sync();
  if (auto* profile = qobject_cast<ProfileTab*>(page_.data())) profile->setProfile(profile_);
  if (auto* steps = qobject_cast<StepsSection*>(page_.data())) steps->setFullName(lastName_);
}

void StudentScreen::sync() {
  scaffold_->setItems(tabs_);
  scaffold_->setSelectedIndex(selectedIndex());
  // A rebuilt pager, or the page of the label now selected.
  showPage();
}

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

QWidget* StudentScreen::makePager() {
  QPointer<StudentScreen> self(this);
  auto* pager = new StudentNotificationsScope([self] {
    if (self) self->openNotifications();
  });
  pagerLayout_ = new QVBoxLayout(pager);
  pagerLayout_->setContentsMargins(0, 0, 0, 0);
  pager_ = pager;
  page_ = nullptr;
  pageLabel_.clear();
  return pager;
}

void StudentScreen::showPage() {
  if (notificationsOpen_) {
    QPointer<StudentScreen> self(this);
    switcher_->show(QStringLiteral("notify"), [self]() -> QWidget* {
      return new NotificationsScreen([self] {
        if (self) self->closeNotifications();
      });
    });
    pager_ = nullptr;
    page_ = nullptr;
    pageLabel_.clear();
    return;
  }
  if (!pager_ || switcher_->key() != QVariant(QStringLiteral("tabs")))
    switcher_->show(QStringLiteral("tabs"), [this] { return makePager(); });
  const QString label = tabs_[size_t(selectedIndex())].label;
  if (page_ && label == pageLabel_) return;
  // Only the page on show exists; the old one goes later in the event loop.
  if (page_) {
    pagerLayout_->removeWidget(page_);
    page_->hide();
    page_->deleteLater();
  }
  page_ = bodyFor(label);
  pageLabel_ = label;
  pagerLayout_->addWidget(page_);
  page_->show();
}

void StudentScreen::selectTab(int index, bool fromSwipe) {
  Q_UNUSED(fromSwipe);
  const int old = tab_;
  const bool wasOpen = notificationsOpen_;
  tab_ = index;
  notificationsOpen_ = false;
  if (wasOpen) pager_ = nullptr;  // the pager comes back anew on this tab
  if (index != old) AppHaptics::selectionClick();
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
