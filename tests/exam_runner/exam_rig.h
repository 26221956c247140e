// The exam runner inside the real program logic, in process: the provider
// container with the real ApiClient signed in at the local zarvek-server as
// the exam station, mounted as the host mounts the program (host_mount.h) with
// the runner in a small host page as the root scope's child, so the host's own
// speech and audio channels answer on the engine's messenger (the host's clock
// is a manual one, so a WAV of ZARVEK_STT_INPUT is heard exactly when the test
// says). Every channel call the application makes
// is written to one log with the kit ticker's time, beside the host page's
// own events, so tests read the order of what happened.
#pragma once

#include <QtCore/QTemporaryDir>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/api_client.h"
#include "core/models/exam_models.h"
#include "data_test_support.h"
#include "engine/binary_messenger.h"
#include "engine/encodable_value.h"
#include "host_mount.h"
#include "local_server.h"
#include "screens/exam/exam_runner.h"
#include "speech/host_clock.h"
#include "state/provider_scope.h"

namespace exam_test {

struct LogEntry {
  std::string what;  // "stt.listen", "audio.speak", "answer", "exit" ...
  qint64 atMs;       // the kit ticker's time
};

// The application's end of the pipe, recording each call it sends.
class RecordingMessenger : public engine::BinaryMessenger {
 public:
  RecordingMessenger(engine::BinaryMessenger& inner, std::vector<LogEntry>& log) : inner_(inner), log_(log) {}
  void send(const std::string& channel, const QByteArray& message, engine::BinaryReply reply) override;
  void setMessageHandler(const std::string& channel, engine::BinaryMessageHandler handler) override {
    inner_.setMessageHandler(channel, std::move(handler));
  }
  std::weak_ptr<const void> lifetime() const override { return inner_.lifetime(); }
  // Arguments of the calls sent, in order (method name and arguments).
  std::vector<std::pair<std::string, engine::EncodableValue>> calls;

 private:
  engine::BinaryMessenger& inner_;
  std::vector<LogEntry>& log_;
};

class TestHeader : public ExamRunnerHeader {
 public:
  using ExamRunnerHeader::ExamRunnerHeader;
  void setAttempt(const ExamAttempt& a) override;
  QSize sizeHint() const override { return {400, 56}; }
  ExamAttempt last;
  int calls = 0;

 protected:
  void paintEvent(QPaintEvent*) override;
};

// The host page: keeps its copy of the attempt, gives a new runner for a new
// attemptId, and decides what follows onExit.
class TestHost : public QWidget {
 public:
  struct Setup {
    ExamPalette palette = ExamPalette::night();
    bool fitted = true;
    bool allowSplit = false;
    bool retry = false;
  };
  TestHost(std::vector<LogEntry>& log, QWidget* parent = nullptr);
  void show(const ExamAttempt& attempt, const Setup& setup);
  void closeRunner();

  ExamRunner* runner = nullptr;
  TestHeader* header = nullptr;
  ExamAttempt attempt;
  int exits = 0;
  int retries = 0;
  int changes = 0;

 private:
  std::vector<LogEntry>& log_;
};

class ExamRig : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  static LocalServer& server();
  void SetUp() override;
  void TearDown() override;

  // A new station attempt for the demo student, as the station page starts it.
  ExamAttempt startAttempt(const QString& studentId = QStringLiteral("s-1"));
  // Shows the runner at a size and lets the first frame and prompt through.
  void showRunner(const ExamAttempt& attempt, QSize size, const TestHost::Setup& setup = {});

  // Event-loop turns with a few ticker frames between them.
  static void turns(int n = 5);
  // Real HTTP: waits (ticker frozen unless asked) until cond holds or 10 s pass.
  static bool waitUntil(const std::function<bool()>& cond);
  // Steps the kit ticker in frames, delivering what each frame starts.
  static void stepTicker(int ms);
  // Moves the host's clock (speech poll and WAV feed) in 100 ms steps, two polls each.
  void stepHost(int ms);

  // The option the local server counts as right for the question (its fixed rule).
  static qint64 correctIndexOf(const ExamQuestion& q, const ExamAttempt& a);
  static qint64 wrongIndexOf(const ExamQuestion& q, const ExamAttempt& a);
  // Writes the spoken text as the next listen's input (files are fed in name order).
  void speakInto(int slot, const QString& text, const char* voice = "en-us");

  int answerPosts();
  int finishPosts();
  std::vector<std::string> sequence(const std::vector<std::string>& only) const;
  void clearLog() { log.clear(); }
  // Lines the audio sink wrote to its event log file.
  QStringList sinkEvents() const;
  void tap(QWidget* w);
  void save(const QString& name);
  // Sends a call from the host's end of the speech channel, as the host would.
  void hostSends(const std::string& method, const engine::EncodableValue& args);

  std::vector<LogEntry> log;
  QTemporaryDir wavs;
  QTemporaryDir sinkDir;
  QString sinkLog;
  std::unique_ptr<RecordingMessenger> appEnd;
  std::unique_ptr<speech::ManualClock> hostClock;
  std::shared_ptr<MemorySessionStore> sessions;
  std::shared_ptr<ApiClient> api;
  std::unique_ptr<HostMount> mount;
  QPointer<QWidget> window;
  QPointer<state::ProviderScope> scope;
  TestHost* host = nullptr;
};

}  // namespace exam_test
