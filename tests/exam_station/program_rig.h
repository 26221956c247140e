// The real program in process for the exam pages, mounted as the host mounts
// it (host_mount.h), against the local zarvek-server (its request log is the
// truth of what was sent), signed in through the login page, with the host's
// own speech and audio channels on the engine's messenger (the host's clock is a
// manual one, so an espeak-ng recording in ZARVEK_STT_INPUT is heard exactly
// when the test steps it). Every channel call is logged with the kit
// ticker's time.
#pragma once

#include <QtCore/QTemporaryDir>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include "core/force_offline.h"
#include "core/models/exam_models.h"
#include "engine/binary_messenger.h"
#include "host_mount.h"
#include "local_server.h"
#include "speech/host_clock.h"
#include "state/provider_scope.h"

class OfflineStore;
class ZarvekApp;
namespace router {
class Router;
}

// Failures show texts as texts.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace program_rig {

struct ChannelCall {
  std::string what;  // "stt.listen", "audio.speak", "stt.cancel.reply" ...
  qint64 atMs;
};

class RecordingMessenger : public engine::BinaryMessenger {
 public:
  RecordingMessenger(engine::BinaryMessenger& inner, std::vector<ChannelCall>& log) : inner_(inner), log_(log) {}
  void send(const std::string& channel, const QByteArray& message, engine::BinaryReply reply) override;
  void setMessageHandler(const std::string& channel, engine::BinaryMessageHandler handler) override {
    inner_.setMessageHandler(channel, std::move(handler));
  }
  std::weak_ptr<const void> lifetime() const override { return inner_.lifetime(); }

 private:
  engine::BinaryMessenger& inner_;
  std::vector<ChannelCall>& log_;
};

class ExamProgram : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  static LocalServer& server();
  // Stops the local server; the next test starts it again.
  static void stopServer();
  void SetUp() override;
  void TearDown() override;

  // Starts the program at a size; withStore false runs it without an offline store.
  void open(QSize size, bool withStore = true);
  // Through the login page; waits for the role's page at `location`.
  void signIn(const char* phone, const char* password, const QString& location);
  void close();
  // The host's end of the engine's messenger, where the host's channels answer.
  engine::BinaryMessenger& hostEnd();

  QWidget* page() const;
  router::Router* router() const;
  template <class W>
  W* find(const QString& name = {}) const {
    for (W* w : window->findChildren<W*>(name))
      if (w->isVisible()) return w;
    return nullptr;
  }

  static void turns(int n = 5);
  // Real HTTP: waits until cond holds or 10 s pass (the ticker moves a frame per wait).
  static bool waitUntil(const std::function<bool()>& cond);
  // Waits with the ticker standing still.
  static bool waitStill(const std::function<bool()>& cond);
  static void settle(int n = 10);
  static void stepTicker(int ms);
  void stepHost(int ms);
  void resize(int w, int h = 800);
  void tap(QWidget* w);
  void save(const QString& name);

  bool waitForCall(const std::string& what, int count = 1);
  int calls(const std::string& what) const;
  qint64 timeOf(const std::string& what, int nth = 1) const;
  void clearCalls() { log.clear(); }
  // Speech into the next listen's slot (slots are fed in name order).
  void speakInto(int slot, const QString& text, const char* voice = "en-us");
  int posts(const QString& path);

  std::vector<ChannelCall> log;
  QTemporaryDir wavs;
  QTemporaryDir sinkDir;
  QTemporaryDir storeDir;
  std::unique_ptr<RecordingMessenger> appEnd;
  std::unique_ptr<speech::ManualClock> hostClock;
  BoolNotifier force;
  std::shared_ptr<OfflineStore> store;
  std::unique_ptr<HostMount> mount;
  QPointer<QWidget> window;
  QPointer<state::ProviderScope> scope;
  state::Container* container = nullptr;
  ZarvekApp* app = nullptr;
};

}  // namespace program_rig
