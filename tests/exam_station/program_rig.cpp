/*
 * Runs the whole program in process against a real local server and lets a test drive it with time
 * under control. One server serves the suite; SetUp resets it, puts the ticker on manual time and
 * prepares the speech input, then open mounts the program and signIn types through the login page.
 * There are two clocks: turns, waitUntil and stepTicker move the ticker, stepHost moves the host's
 * clock, and waitStill and settle move neither. The method calls the program sends pass through
 * RecordingMessenger into the log, which calls, timeOf and waitForCall read.
 */
#include "program_rig.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>

#include "await_task.h"
#include "core/api_client_provider.h"
#include "core/connectivity_service.h"
#include "core/host_binding.h"
#include "core/key_value_store.h"
#include "core/offline_store.h"
#include "core/offline_store_provider.h"
#include "core/secure_store.h"
#include "core/token_storage.h"
#include "core/update_service.h"
#include "core/update_service_provider.h"
#include "engine/standard_codec.h"
#include "engine/view_controller.h"
#include "host_channels_testing.h"
#include "router/router_view.h"
#include "screens/login/login_screen.h"
#include "speech/espeak_engine.h"
#include "speech/pcm.h"
#include "speech/voice.h"
#include "theme/app_motion.h"
#include "widgets/form_fields.h"
#include "zarvek_app.h"

namespace program_rig {

namespace hct = host_channels_testing;

namespace {
// The server lives outside the fixture because each test gets a new fixture object. server()
// dereferences this slot, so it is valid only between SetUpTestSuite and TearDownTestSuite.
std::unique_ptr<LocalServer>& serverSlot() {
  static std::unique_ptr<LocalServer> s;
  return s;
}
constexpr int kWavSlots = 8;
// Carries the fact that a test stopped the server over to the SetUp of the next one, which starts
// it again before resetting it.
bool gStopped = false;
}  // namespace

// The two known channels get short prefixes, so listen on "uz.zarvek/stt" becomes "stt.listen";
// other channels keep their full name. A message that does not decode as a method call is passed
// on without being logged.
void RecordingMessenger::send(const std::string& channel, const QByteArray& message, engine::BinaryReply reply) {
  if (auto call = engine::codec::decodeMethodCall(message)) {
    const std::string prefix = channel == "uz.zarvek/stt" ? "stt." : channel == "uz.zarvek/audio" ? "audio." : channel + ".";
    const std::string name = prefix + call->method;
    log_.push_back({name, AppTicker::instance().now()});
    // A reply that was not asked for stays empty, so the inner messenger sees the same request as
    // without the log.
    if (reply) {
      // The wrapper holds the address of the log and not this, so a late reply does not need the
      // messenger; it does need the fixture that owns the log.
      std::vector<ChannelCall>* log = &log_;
      reply = [log, name, inner = std::move(reply)](const QByteArray& r) {
        // Logged before the caller's handler runs, so calls made from that handler come after the
        // reply in the log.
        log->push_back({name + ".reply", AppTicker::instance().now()});
        inner(r);
      };
    }
  }
  inner_.send(channel, message, std::move(reply));
}

void ExamProgram::SetUpTestSuite() {
  serverSlot() = std::make_unique<LocalServer>();
  ASSERT_TRUE(serverSlot()->start()) << "zarvek-server did not start";
}

void ExamProgram::TearDownTestSuite() { serverSlot().reset(); }

LocalServer& ExamProgram::server() { return *serverSlot(); }

void ExamProgram::stopServer() {
  server().stop();
  gStopped = true;
}

void ExamProgram::SetUp() {
  if (gStopped) {
    gStopped = false;
    ASSERT_TRUE(server().start()) << "zarvek-server did not start again";
  }
  server().reset();
  AppTicker::instance().useManualClock(true);
  ASSERT_TRUE(wavs.isValid());
  // Each slot starts as half a second of silence (rate / 2 samples), and speakInto overwrites the
  // ones a test needs. Padding to three digits, 1 to "001.wav", keeps the name order equal to the
  // slot order.
  for (int i = 1; i <= kWavSlots; ++i) {
    speech::Pcm silence;
    silence.sampleRate = speech::kRecognizerRate;
    silence.channels = 1;
    silence.samples.assign(size_t(speech::kRecognizerRate / 2), 0);
    ASSERT_TRUE(speech::writeWavFile(
        QDir(wavs.path()).filePath(QStringLiteral("%1.wav").arg(i, 3, 10, QChar('0'))).toStdString(), silence));
  }
  qputenv("ZARVEK_STT_INPUT", wavs.path().toUtf8());
  // Removes a value inherited from the shell, which would otherwise carry into the tests.
  qunsetenv("ZARVEK_STT_MODEL");
  qputenv("ZARVEK_AUDIO_SINK", ("null:" + QDir(sinkDir.path()).filePath(QStringLiteral("events.log"))).toUtf8());
  hct::resetSpeechAndAudio();
  hostClock = std::make_unique<speech::ManualClock>();
  hct::setClock(hostClock.get());
}

// The host holds only a raw pointer to hostClock, so the clock is taken out here, before the
// fixture destroys it.
void ExamProgram::TearDown() {
  close();
  hct::setClock(nullptr);
  hct::resetSpeechAndAudio();
}

// Each open gets a new in-memory key store but the same store directory. A test that closes and
// opens again thus keeps its offline data and has to sign in anew. A failed ASSERT in here ends
// open and not the calling test.
void ExamProgram::open(QSize size, bool withStore) {
  const QString base = server().apiBase();
  auto kv = std::make_shared<MemoryKeyValueStore>();
  store = withStore ? awaitTask(OfflineStore::open(storeDir.path())) : std::shared_ptr<OfflineStore>();
  BoolNotifier* f = &force;
  zarvek::StartSetup setup;
  setup.store = store;
  setup.updates = std::shared_ptr<UpdateService>();
  setup.overrides = std::vector<state::Override>{
      secureStoreProvider.overrideWithValue(std::shared_ptr<KeyValueStore>(kv)),
      connectivityProvider.overrideWith([base, f] { return std::make_unique<ConnectivityService>(base, 3'600'000, f); }),
      apiClientProvider.overrideWith([base](state::Ref& ref) {
        auto storage = ref.watch(tokenStorageProvider);
        // The deleter carries a copy of the storage pointer, so the token storage lives at least
        // as long as the client built on it.
        auto api = std::shared_ptr<ApiClient>(new ApiClient(*storage), [storage](ApiClient* a) { delete a; });
        api->setBaseUrl(base);
        return api;
      })};
  // Every call the program makes on the host's channels goes through the log.
  setup.mounted = [this](state::ProviderScope&) {
    appEnd = std::make_unique<RecordingMessenger>(*host_binding::messenger(), log);
    host_binding::setMessenger(appEnd.get());
  };
  mount = std::make_unique<HostMount>(size, std::move(setup));
  window = mount->window();
  scope = mount->scope();
  container = scope ? &scope->container() : nullptr;
  app = dynamic_cast<ZarvekApp*>(mount->root());
  ASSERT_NE(app, nullptr) << "the program's root view was not mounted";
  ASSERT_TRUE(waitUntil([&] { return dynamic_cast<LoginScreen*>(page()) != nullptr; })) << "the login page never came";
  turns();
}

void ExamProgram::signIn(const char* phone, const char* password, const QString& location) {
  auto* l = dynamic_cast<LoginScreen*>(page());
  ASSERT_NE(l, nullptr);
  l->phoneField()->lineEdit()->setFocus();
  QTest::keyClicks(l->phoneField()->lineEdit(), phone);
  l->passwordField()->lineEdit()->setFocus();
  QTest::keyClicks(l->passwordField()->lineEdit(), password);
  QTest::keyClick(l->passwordField()->lineEdit(), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return router()->location() == location && page() && page()->isVisible(); }))
      << "at " << router()->location().toStdString();
  turns(10);
}

// Does nothing without a mount, so TearDown can call it after a test that has closed the program
// itself.
void ExamProgram::close() {
  if (!mount) return;
  app = nullptr;
  container = nullptr;
  // As the window closing ends it: the view goes, then the engine and its messenger.
  mount.reset();
  turns(10);
  // The program was given the raw address of appEnd, so it goes only after the mount and the
  // events still queued.
  appEnd.reset();
  store.reset();
}

engine::BinaryMessenger& ExamProgram::hostEnd() { return mount->engine()->messenger(); }

QWidget* ExamProgram::page() const {
  return app && app->routerView() ? app->routerView()->currentPage() : nullptr;
}

router::Router* ExamProgram::router() const { return app->routerView()->router(); }

// Moves the ticker 16 ms per turn, so the default 5 turns add 80 ms to the times logged
// afterwards.
void ExamProgram::turns(int n) {
  for (int i = 0; i < n; ++i) {
    QApplication::processEvents();
    AppTicker::instance().advance(16);
  }
  QApplication::processEvents();
}

// The condition is checked before each wait and once more at the end, so it must bear being called
// repeatedly. 1000 rounds of 10 ms make the 10 s limit, in which the ticker moves up to 16 s.
bool ExamProgram::waitUntil(const std::function<bool()>& cond) {
  for (int i = 0; i < 1000 && !cond(); ++i) {
    QTest::qWait(10);
    AppTicker::instance().advance(16);
  }
  return cond();
}

// waitForCall uses this one, so the waiting itself does not shift the logged time of the call.
bool ExamProgram::waitStill(const std::function<bool()>& cond) {
  for (int i = 0; i < 1000 && !cond(); ++i) QTest::qWait(10);
  return cond();
}

void ExamProgram::settle(int n) {
  for (int i = 0; i < n; ++i) QApplication::processEvents();
}

void ExamProgram::stepTicker(int ms) {
  for (int t = 0; t < ms; t += 10) {
    AppTicker::instance().advance(std::min(10, ms - t));
    QApplication::processEvents();
  }
  QApplication::processEvents();
}

// Slices of at most 100 ms, so 250 becomes 100, 100 and 50. The event rounds after each let
// messages between host and program arrive before the clock moves on.
void ExamProgram::stepHost(int ms) {
  for (int done = 0; done < ms; done += 100) {
    hostClock->advance(uint64_t(std::min(100, ms - done)));
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }
}

void ExamProgram::resize(int w, int h) {
  window->resize(w, h);
  turns();
  // A wide layout's minimum may hold the first resize back until it rearranges.
  window->resize(w, h);
  turns();
  AppTicker::instance().advance(400);
  turns();
}

void ExamProgram::tap(QWidget* w) {
  ASSERT_NE(w, nullptr);
  QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
  QApplication::processEvents();
}

// Moves the ticker by 160 + 600 + 48 = 808 ms before the picture, so running motion can end. Later
// time checks have to allow for it.
void ExamProgram::save(const QString& name) {
  turns(10);
  stepTicker(600);
  turns(3);
  QDir().mkpath(QStringLiteral(ZARVEK_BINARY_DIR "/screenshots"));
  window->grab().save(QStringLiteral(ZARVEK_BINARY_DIR "/screenshots/") + name + QStringLiteral(".png"));
}

bool ExamProgram::waitForCall(const std::string& what, int count) {
  return waitStill([&] { return calls(what) >= count; });
}

int ExamProgram::calls(const std::string& what) const {
  return int(std::count_if(log.begin(), log.end(), [&](const ChannelCall& c) { return c.what == what; }));
}

// Counts nth down on matching entries only: with nth 2 the first match leaves 1 and the second
// reaches 0. With fewer matches the result is -1. Names match whole, so "stt.cancel" does not find
// "stt.cancel.reply".
qint64 ExamProgram::timeOf(const std::string& what, int nth) const {
  for (const ChannelCall& c : log)
    if (c.what == what && --nth == 0) return c.atMs;
  return -1;
}

// Replaces the silence of one slot, so it has to run before the listen that reads that file.
void ExamProgram::speakInto(int slot, const QString& text, const char* voice) {
  speech::Pcm pcm;
  ASSERT_TRUE(speech::espeak::synthesize(text.toStdString(), voice, speech::Voice::wordsPerMinute(0), pcm));
  const QString file = QDir(wavs.path()).filePath(QStringLiteral("%1.wav").arg(slot, 3, 10, QChar('0')));
  ASSERT_TRUE(speech::writeWavFile(file.toStdString(), speech::toMono(pcm, speech::kRecognizerRate)));
}

int ExamProgram::posts(const QString& path) { return int(server().logOf("POST", path).size()); }

}  // namespace program_rig
