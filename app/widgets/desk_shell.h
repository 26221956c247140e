// The staff desks' frame. DeskShell keeps the selected section, builds the
// side panel with the signed-in person (profile, else session user), puts a
// page header with the section's title, count and today's date above the
// section, returns to the first section on back, follows jumps posted through
// a SectionJumpChannel and signs out from the exit tile. Only the current
// section's body exists; it is built afresh on every switch.
#pragma once

#include <QtCore/QDate>
#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <QCoro/QCoroTask>
#include <functional>
#include <optional>
#include <vector>

#include "core/auth_session.h"
#include "core/me_profile.h"
#include "state/consumer_widget.h"
#include "widgets/app_back_scope.h"
#include "widgets/nav_chrome.h"

class AppText;
class SectionSwitcher;

// One section of a desk: its navigation entry (label = page title, badge =
// header count) and the factory of its page, called each time it is shown.
struct DeskSection {
  SideNavItem item;
  std::function<QWidget*()> body;
};

// A request to open the section at index; serial tells requests apart.
struct SectionJump {
  int index = 0;
  int serial = 0;
  bool operator==(const SectionJump&) const = default;
};

// The channel through which workspace code asks a desk for a section. Every
// post takes a fresh serial from one process-wide counter, so two jumps to
// the same section both notify.
class SectionJumpChannel : public QObject {
  Q_OBJECT
 public:
  explicit SectionJumpChannel(QObject* parent = nullptr);
  void post(int index);
  const std::optional<SectionJump>& value() const { return value_; }
  // The counter's next value (incremented before use).
  static int nextSerial();

 signals:
  void changed();

 private:
  std::optional<SectionJump> value_;
};

// Pure rules of the desk.
// The footer line under the name: role label, then "<n> o'quvchi" when the
// profile has a count, else the profile's branch name; none without parts.
std::optional<QString> deskFooterSubtitle(const std::optional<MeProfile>& profile,
                                          const std::optional<SessionUser>& user);
// "Dushanba, 14-dekabr".
QString todayChipText(QDate day);
// The header title's size by window class: 18, 19, 23.
double deskTitleSize(AppWindowClass c);

// The header above a section: optional menu button, title, count chip and,
// on expanded windows, today's date.
class DeskPageHeader : public QWidget {
  Q_OBJECT
 public:
  explicit DeskPageHeader(QWidget* parent = nullptr);
  void setItem(const SideNavItem& item);
  void setOpener(std::function<void()> open);  // empty: no menu button
  QWidget* menuButton() const;
  AppText* title() const { return title_; }
  QWidget* countChip() const { return count_; }
  QWidget* todayChip() const { return today_; }
  bool todayShown() const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  bool event(QEvent* e) override;

 private:
  void place(int width, int* heightOut) const;
  void restyle();
  SideNavItem item_;
  QDate styledDay_;  // the day the header was last styled on
  std::function<void()> open_;
  NavIconButton* menu_;
  AppText* title_;
  QWidget* count_;
  QWidget* today_;
};

class DeskShell : public state::ConsumerWidget {
  Q_OBJECT
 public:
  DeskShell(QString roleLabel, std::vector<DeskSection> sections, bool dark = false,
            SectionJumpChannel* jumps = nullptr, QWidget* parent = nullptr);
  ~DeskShell() override;

  // New items (badges) or sections; the shown body stays unless its index
  // now falls elsewhere.
  void setSections(std::vector<DeskSection> sections);
  void setJumps(SectionJumpChannel* jumps);

  int selected() const { return selected_; }  // as stored, unclamped
  int current() const;                        // clamped to the sections
  void select(int index);
  // The back handler: none on section 0, else back to 0 and handled.
  BackReply back();
  void logout();

  AppAdaptiveScaffold* scaffold() const { return scaffold_; }
  SideNav* panel() const { return panel_; }
  SideNav* drawerPanel() const { return drawerPanel_; }
  DeskPageHeader* header() const { return header_; }
  SectionSwitcher* switcher() const { return switcher_; }
  QWidget* currentBody() const;
  AppBackScope* backScope() const { return backScope_; }
  QString displayName() const { return name_; }
  std::optional<QString> subtitle() const { return subtitle_; }
  bool identityLoading() const { return loading_; }

 protected:
  void build() override;

 private:
  void sync();
  SideNav* makePanel();
  void selectFromPanel(int index);
  void onJump();
  std::vector<SideNavItem> items() const;

  QString roleLabel_;
  std::vector<DeskSection> sections_;
  bool dark_;
  QPointer<SectionJumpChannel> jumps_;
  QMetaObject::Connection jumpConnection_;
  int selected_ = 0;
  std::optional<MeProfile> lastProfile_;
  std::optional<SessionUser> user_;
  QString name_;
  std::optional<QString> subtitle_;
  bool loading_ = false;

  SideNav* panel_;
  QPointer<SideNav> drawerPanel_;
  DeskPageHeader* header_;
  SectionSwitcher* switcher_;
  AppAdaptiveScaffold* scaffold_;
  AppBackScope* backScope_;
};
