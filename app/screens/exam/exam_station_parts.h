// The exam station's own views: the list page of waiting students with its
// cards, and the dark header above a running exam. They hold no state of
// their own beyond what the station page hands them and make no calls:
// taps go to the page's callbacks.
#pragma once

#include <QtCore/QPointer>
#include <QtGui/QFont>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "core/models/exam_models.h"
#include "screens/exam/exam_runner.h"
#include "state/consumer_widget.h"

class AppButton;
class AppText;
class LazyListView;
class NavIconButton;
class QBoxLayout;
class QGraphicsEffect;
class QVBoxLayout;
class XatoSlots;

// The content width of the list: 760 in a compact window, otherwise 1180.
double laneWidth(const QWidget* context);

// What a waiting card shows for its row.
struct WaitingCardLook {
  enum class Pill { none, resume, tomorrow };
  Pill pill = Pill::none;
  QString buttonLabel;
  bool enabled = false;
  bool operator==(const WaitingCardLook&) const = default;
};
WaitingCardLook waitingCardLook(const ExamWaitingRow& row);
// "ready/total tayyor".
QString waitingReadyLine(const ExamWaitingList& list);
// The station's name and its branch under the title ("" branch: the name alone).
QString stationSubtitle(const QString& name, const QString& branch);

// The pill "Exam rejimi".
class ExamModeChip : public QWidget {
  Q_OBJECT
 public:
  explicit ExamModeChip(QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
};

// A student's initials in an orange disc.
class ExamAvatar : public QWidget {
  Q_OBJECT
 public:
  ExamAvatar(const QString& initials, int size, QWidget* parent = nullptr);
  QString initials() const { return initials_; }
  void setInitials(const QString& initials);
  // The initials' font: 0.36 of the disc at the text scale, made smaller when
  // the text would reach past 0.78 of the disc's radius.
  static QFont initialsFont(const QString& initials, double diameter, double textScale);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString initials_;
};

// A card's status pill.
class ExamStatusPill : public QWidget {
  Q_OBJECT
 public:
  ExamStatusPill(const QString& text, QRgb fill, QRgb ink, QWidget* parent = nullptr);
  QString text() const { return text_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString text_;
  QRgb fill_, ink_;
};

// One waiting student.
class WaitingCard : public QWidget {
  Q_OBJECT
 public:
  WaitingCard(const ExamWaitingRow& row, std::function<void(const ExamWaitingRow&)> onStart, bool busy,
              QWidget* parent = nullptr);
  const ExamWaitingRow& row() const { return row_; }
  WaitingCardLook look() const { return look_; }
  AppButton* button() const { return button_; }
  ExamStatusPill* pill() const { return pill_; }
  AppText* blockedLine() const { return blocked_; }
  void setBusy(bool busy);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  ExamWaitingRow row_;
  WaitingCardLook look_;
  AppButton* button_;
  ExamStatusPill* pill_ = nullptr;
  AppText* blocked_ = nullptr;
};

// The list page: top bar, the waiting list from examWaitingProvider and the
// sign-out button.
class WaitingBody : public state::ConsumerWidget {
  Q_OBJECT
 public:
  struct Props {
    QString name;
    QString branch;
    bool starting = false;
    std::optional<QString> startError;
  };
  WaitingBody(std::function<void(const ExamWaitingRow&)> onStart, std::function<void()> onSignOut,
              QWidget* parent = nullptr);

  void setProps(const Props& props);
  const Props& props() const { return props_; }

  AppText* subtitle() const { return subtitle_; }
  ExamModeChip* modeChip() const { return chip_; }
  bool chipUnderBar() const { return chipUnder_; }
  AppButton* signOutButton() const { return signOut_; }
  // The current content: the list, a skeleton, the error or the empty view.
  QWidget* content() const { return content_; }
  LazyListView* list() const { return list_; }
  AppText* readyLine() const;
  QWidget* errorBox() const;
  AppText* errorText() const;
  QList<WaitingCard*> cards() const;
  WaitingCard* card(const QString& studentId) const;

 protected:
  void build() override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void arrangeBar();
  void renderContent();
  void fitLane();

  std::function<void(const ExamWaitingRow&)> onStart_;
  Props props_;
  state::AsyncValue<ExamWaitingList> waiting_;
  std::shared_ptr<bool> starting_ = std::make_shared<bool>(false);  // read by cards built later
  QVBoxLayout* lay_;
  QWidget* bar_;
  QBoxLayout* barRow_;
  AppText* subtitle_;
  ExamModeChip* chip_;
  bool chipUnder_ = false;
  QWidget* chipRow_;
  QWidget* content_ = nullptr;
  LazyListView* list_ = nullptr;
  QPointer<AppText> ready_;
  QPointer<QWidget> errorBox_;
  QPointer<AppText> errorText_;
  AppButton* signOut_;
  QString shownKey_;
};

// The band above a running exam.
// The header's mistake slots, scaled down when the room given is narrower.
class FittedSlots : public QWidget {
 public:
  explicit FittedSlots(XatoSlots* view, QWidget* parent = nullptr);
  XatoSlots* slotsView() const { return slots_; }
  double scale() const;  // 1 while the slots fit at their own size
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent*) override;
  bool event(QEvent* e) override;

 private:
  void place();
  XatoSlots* slots_;
  QGraphicsEffect* fx_;
};

class ExamStationHeader : public ExamRunnerHeader {
  Q_OBJECT
 public:
  explicit ExamStationHeader(std::function<void()> onExit, QWidget* parent = nullptr);
  void setAttempt(const ExamAttempt& attempt) override;

  XatoSlots* slotsView() const { return slots_; }
  FittedSlots* fittedSlots() const { return fitted_; }
  NavIconButton* exitButton() const { return exit_; }
  AppText* title() const { return title_; }
  ExamAvatar* avatar() const { return avatar_; }
  bool compactRows() const { return compact_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent* e) override;
  bool event(QEvent* e) override;

 private:
  void arrange(bool force);

  QWidget* logo_;
  AppText* title_;
  ExamModeChip* chip_;
  XatoSlots* slots_;
  FittedSlots* fitted_;
  QWidget* wrap_ = nullptr;  // the wrapping row of a wide window
  ExamAvatar* avatar_;
  NavIconButton* exit_;
  std::optional<bool> arranged_;
  bool compact_ = false;
};
