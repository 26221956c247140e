// The signed-in student's workspace at "/oquvchi": the tabs Qadamlar, Foizim,
// Jurnal, Team Lead (team leads only) and Profil in the adaptive scaffold,
// the offline bar above them, the notifications page in their place on
// request, and back: notifications, then the first tab, then the exit rule.
// Starts the student's offline mode once, after the first show.
#pragma once

#include <QtCore/QPointer>

#include <functional>
#include <optional>
#include <vector>

#include "core/auth_session.h"
#include "core/me_profile.h"
#include "screens/student/student_notifications.h"
#include "state/consumer_widget.h"
#include "widgets/app_back_scope.h"
#include "widgets/nav_chrome.h"

class AppAdaptiveScaffold;
class ProfileTab;
class SectionSwitcher;
class StudentNotificationsScope;
class QVBoxLayout;

// A team-lead student: the profile's student part decides, else the session user.
bool studentIsTeamLead(const MeProfile* profile, const std::optional<SessionUser>& user);
// The tab list for that flag, in order.
std::vector<SideNavItem> studentTabs(bool teamLead);

// The horizontal pager of the tab pages, also the scope through which their
// bells open the notifications. Only the page on show is built; a swipe (a
// touchpad's sideways scroll, a finger dragged sideways) moves it one page
// and reports the new page.
class StudentTabPager : public StudentNotificationsScope {
  Q_OBJECT
 public:
  StudentTabPager(int pageCount, int initialPage, std::function<void()> onOpen, std::function<void(int)> onPageChanged);

  int currentPage() const { return page_; }
  void setPageCount(int count) { count_ = count; }
  // Moves to page at once, without animation and without reporting it.
  void jumpToPage(int page);
  // Moves by step pages (+1 the next), when there is one, and reports it.
  void swipe(int step);
  // How often the pager was moved from outside.
  int jumps() const { return jumps_; }

 private:
  class Swipes;
  int count_;
  int page_;
  int jumps_ = 0;
  std::function<void(int)> onPageChanged_;
};

class StudentScreen : public state::ConsumerWidget {
  Q_OBJECT
 public:
  explicit StudentScreen(QWidget* parent = nullptr);
  ~StudentScreen() override;

  void selectTab(int index, bool fromSwipe = false);
  void openNotifications();
  void closeNotifications();
  BackReply onBack();

  int tab() const { return tab_; }
  int selectedIndex() const;  // tab clamped to the list
  bool notificationsOpen() const { return notificationsOpen_; }
  const std::vector<SideNavItem>& tabs() const { return tabs_; }
  QString pageLabel() const { return pageLabel_; }
  QWidget* page() const { return page_; }
  AppAdaptiveScaffold* scaffold() const { return scaffold_; }
  StudentTabPager* pager() const { return pager_; }
  // The number of tab pages built so far (each show builds one).
  int pagesBuilt() const { return pagesBuilt_; }

 protected:
  void build() override;
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void sync();
  void showPage();
  QWidget* bodyFor(const QString& label);
  QWidget* makePager();

  int tab_ = 0;
  bool notificationsOpen_ = false;
  bool started_ = false;
  std::vector<SideNavItem> tabs_;
  state::AsyncValue<MeProfile> profile_;
  std::optional<QString> lastName_;
  AppAdaptiveScaffold* scaffold_ = nullptr;
  SectionSwitcher* switcher_ = nullptr;
  QPointer<StudentTabPager> pager_;
  QVBoxLayout* pagerLayout_ = nullptr;
  QPointer<QWidget> page_;
  QString pageLabel_;
  int pagesBuilt_ = 0;
  double bodyLimit_ = 720;
};
