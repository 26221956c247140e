// "Tayyorgarlik": the student's preparation page for the current step,
// pushed above the step ladder. A picker offers the practice test ("Mashq
// testi") and the MOCK exam; each flow returns to the picker when done. The
// page owns its route's back handling: leaving a flow under way asks first.
#pragma once

#include <QtCore/QPointer>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "state/consumer_widget.h"
#include "widgets/app_back_scope.h"

class AppButton;
class AppText;
class CardGrid;
class MockFlow;
class NavIconButton;
class PracticeFlow;
class QVBoxLayout;

enum class PracticeMode { mashq, mock };

// The two cards of the picker.
class ModePicker : public QWidget {
  Q_OBJECT
 public:
  ModePicker(bool examTalab, qint64 nextExam, qint64 stepId, std::function<void(PracticeMode)> onPick,
             QWidget* parent = nullptr);
  AppButton* practiceButton() const { return practice_; }
  AppButton* mockButton() const { return mock_; }
  AppText* mockHeading() const { return mockHeading_; }  // nullptr without examTalab
  bool stacked() const;  // the cards stand one under the other

 private:
  std::shared_ptr<CardGrid> grid_;
  QWidget* gridView_ = nullptr;
  AppButton* practice_ = nullptr;
  AppButton* mock_ = nullptr;
  AppText* mockHeading_ = nullptr;
};

class PracticeScreen : public QWidget {
  Q_OBJECT
 public:
  PracticeScreen(qint64 stepId, bool examTalab, qint64 nextExam, QWidget* parent = nullptr);

  const std::optional<PracticeMode>& mode() const { return mode_; }
  void setMode(std::optional<PracticeMode> mode);
  AppText* title() const { return title_; }
  NavIconButton* backButton() const { return backButton_; }
  ModePicker* picker() const { return picker_; }
  PracticeFlow* practiceFlow() const;
  MockFlow* mockFlow() const;

  // The flows' back handler: asks before leaving a flow under way.
  QCoro::Task<BackReply> onFlowBack();

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void closePage();

  qint64 stepId_;
  bool examTalab_;
  qint64 nextExam_;
  std::optional<PracticeMode> mode_;
  QVBoxLayout* bodyLay_;
  AppText* title_;
  NavIconButton* backButton_;
  QWidget* body_ = nullptr;
  QPointer<ModePicker> picker_;
  QPointer<PracticeFlow> practice_;
  QPointer<MockFlow> mock_;
};
