// The exam station's whole workspace: the branch's students waiting for a
// checkpoint exam, and the exam of the one picked, run by the exam runner in
// the night theme. Which students wait, whether they may start and whether
// an attempt is resumed are the server's decisions; the page asks to start
// with the student's id only and returns to the list when the exam is
// finished or left.
#pragma once

#include <QtCore/QPointer>

#include <QCoro/QCoroTask>

#include <optional>

#include "core/models/exam_models.h"
#include "state/consumer_widget.h"

class AppBackScope;
class ExamRunner;
class ExamStationHeader;
class QVBoxLayout;
class WaitingBody;

class ExamStationScreen : public state::ConsumerWidget {
  Q_OBJECT
 public:
  explicit ExamStationScreen(QWidget* parent = nullptr);
  ~ExamStationScreen() override;

  const std::optional<ExamAttempt>& attempt() const { return attempt_; }
  bool starting() const { return starting_; }
  const std::optional<QString>& startError() const { return startError_; }
  WaitingBody* waitingBody() const;
  ExamRunner* runner() const;
  ExamStationHeader* header() const;
  AppBackScope* backScope() const { return back_; }

 protected:
  void build() override;

 private:
  void start(const ExamWaitingRow& row);
  QCoro::Task<void> startTask(QString studentId);
  void exit();
  void signOut();
  void render();

  std::optional<ExamAttempt> attempt_;
  std::optional<QString> startError_;
  bool starting_ = false;
  QString name_ = QStringLiteral("EXAM stansiya");
  QString branch_;

  QWidget* frame_;
  QVBoxLayout* frameLay_;
  AppBackScope* back_;
  QPointer<WaitingBody> body_;
  QPointer<ExamRunner> runner_;
  QPointer<ExamStationHeader> header_;
};
