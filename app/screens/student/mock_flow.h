// The MOCK exam of the practice page: a mock attempt started on the server
// and run by the exam runner in the light palette, with "Yana urinish" on its
// result starting a new attempt. Leaving it sends no finish.
#pragma once

#include <QtCore/QPointer>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

#include "core/models/exam_models.h"
#include "screens/exam/exam_runner.h"
#include "state/consumer_widget.h"

class AppText;
class QVBoxLayout;

// The white band above the mock: its title and the mistakes pill.
class MockHeader : public ExamRunnerHeader {
  Q_OBJECT
 public:
  explicit MockHeader(QWidget* parent = nullptr);
  void setAttempt(const ExamAttempt& attempt) override;
  AppText* title() const { return title_; }
  QString pillText() const { return pill_; }
  bool pillRed() const { return red_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  AppText* title_;
  QWidget* pillBox_;
  QString pill_;
  bool red_ = false;
};

class MockFlow : public state::ConsumerWidget {
  Q_OBJECT
 public:
  explicit MockFlow(std::function<void()> onExit, QWidget* parent = nullptr);

  // An attempt is under way: no error, and no result other than "JARAYONDA".
  bool running() const;
  const std::optional<ExamAttempt>& attempt() const { return attempt_; }
  const std::optional<QString>& error() const { return error_; }
  ExamRunner* runner() const { return runner_; }
  MockHeader* header() const { return header_; }
  QWidget* content() const { return content_; }

 protected:
  void build() override;

 private:
  void start();
  QCoro::Task<void> startTask();
  void render();

  std::function<void()> onExit_;
  std::optional<ExamAttempt> attempt_;
  std::optional<QString> error_;
  int startSerial_ = 0;
  QVBoxLayout* lay_;
  QWidget* content_ = nullptr;
  QString shownKey_;
  QPointer<ExamRunner> runner_;
  QPointer<MockHeader> header_;
};
