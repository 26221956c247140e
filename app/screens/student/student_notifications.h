// The student's notifications: the scope that carries the shell's "open the
// feed" callback down to the tab pages, the bell with the unread count that
// the tabs put in their headers, the hero wrapper with a bell at its corner
// and the page of the feed grouped by day. Reads are reported to the server
// and both notification providers are asked again after each one.
#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

#include "core/models/progress_models.h"
#include "state/consumer_widget.h"
#include "widgets/nav_chrome.h"

class AppText;
class LazyListView;
class QVBoxLayout;

// The scope around the tab pages; a bell finds the nearest one above it.
class StudentNotificationsScope : public QWidget {
  Q_OBJECT
 public:
  explicit StudentNotificationsScope(std::function<void()> onOpen, QWidget* parent = nullptr);
  void setOnOpen(std::function<void()> onOpen) { onOpen_ = std::move(onOpen); }
  const std::function<void()>& onOpen() const { return onOpen_; }
  // The open callback of the nearest scope above w, empty when there is none.
  static std::function<void()> maybeOf(const QWidget* w);
  static StudentNotificationsScope* find(const QWidget* w);

 private:
  std::function<void()> onOpen_;
};

enum class NotificationBellTone { brand, light };

class NotificationBell : public state::ConsumerWidget {
  Q_OBJECT
 public:
  explicit NotificationBell(NotificationBellTone tone, QWidget* parent = nullptr);
  ~NotificationBell() override;

  // "1".."99", "99+" from 100.
  static QString badgeText(qint64 count);
  // What assistive technology reads.
  static QString spokenLabel(qint64 count);

  qint64 count() const { return count_; }
  bool hasScope() const { return scope_ != nullptr; }
  NotificationBellTone tone() const { return tone_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void build() override;
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void findScope();
  void open();

  NotificationBellTone tone_;
  QPointer<StudentNotificationsScope> scope_;
  qint64 count_ = 0;
  std::unique_ptr<class FocusRingPainter> ring_;
};

// The hero card with a brand bell 10 px from its top right corner.
class HeroWithNotificationBell : public QWidget {
  Q_OBJECT
 public:
  explicit HeroWithNotificationBell(QWidget* child, QWidget* parent = nullptr);
  QWidget* child() const { return child_; }
  NotificationBell* bell() const { return bell_; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  QWidget* child_;
  NotificationBell* bell_;
};

// One notification: the tone's disc with the icon text, title, optional body
// and time; lilac with a dot while unread. Only an unread tile taps.
class NotificationTile : public TapControl {
  Q_OBJECT
 public:
  NotificationTile(const NotificationRow& row, std::function<void()> onTap, QWidget* parent = nullptr);
  const NotificationRow& row() const { return row_; }
  AppText* bodyText() const { return body_; }
  QString iconText() const { return row_.icon; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  // A press and a tap by mouse go on to the press scale around the tile,
  // which shrinks it while pressed; keys are the tile's own.
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  NotificationRow row_;
  AppText* body_ = nullptr;
};

class NotificationsScreen : public state::ConsumerWidget {
  Q_OBJECT
 public:
  explicit NotificationsScreen(std::function<void()> onBack, QWidget* parent = nullptr);
  ~NotificationsScreen() override;

  // What the page shows now, for tests.
  enum class BodyKind { skeleton, error, empty, list };
  BodyKind bodyKind() const { return bodyKind_; }
  QWidget* markAllButton() const { return markAll_; }
  QWidget* backButton() const { return back_; }
  QString unreadLabel() const;
  QWidget* body() const { return body_; }
  // Every tile built now, in order.
  QList<NotificationTile*> tiles() const;

 protected:
  void build() override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void showBody(QWidget* next, BodyKind kind);
  void rebuildBody();
  void placeMarkAll();
  QCoro::Task<void> markRead(QString id);
  QCoro::Task<void> readAll();

  std::function<void()> onBack_;
  std::optional<NotificationFeed> feed_;
  state::AsyncValue<NotificationFeed> value_;
  QVBoxLayout* lay_;
  QWidget* header_;
  NavIconButton* back_;
  AppText* title_;
  AppText* unread_;
  QWidget* markAll_ = nullptr;
  QWidget* titleRow_;
  QWidget* labelRow_;
  QWidget* body_ = nullptr;
  BodyKind bodyKind_ = BodyKind::skeleton;
  QPointer<LazyListView> list_;  // the list of the body when it is a list
  int shownCompact_ = -1;
};
