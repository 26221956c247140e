/*
 * Mounts the exam runner in a test host page against a local server, with recorded speech input, a
 * logged audio sink and clocks that the tests move by hand. SetUp builds the world in order:
 * environment, host clock, signed-in API client, then the mounted application. A recording
 * messenger placed on the application's side and the host page write to one shared log, so tests
 * can compare the order of channel calls, replies, answers and exits. Application time and host
 * time advance separately, and waitUntil is for work that needs real time, such as server traffic.
 */
#include "exam_rig.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QVBoxLayout>

#include "core/api_client_provider.h"
#include "core/connectivity_service.h"
#include "core/exam_repository.h"
#include "core/host_binding.h"
#include "core/offline_store_provider.h"
#include "engine/method_channel.h"
#include "engine/view_controller.h"
#include "engine/standard_codec.h"
#include "host_channels.h"
#include "host_channels_testing.h"
#include "speech/audio_sink.h"
#include "speech/espeak_engine.h"
#include "speech/pcm.h"
#include "speech/voice.h"
#include "theme/app_context.h"
#include "theme/app_motion.h"

namespace exam_test {

namespace hct = host_channels_testing;

namespace {
// Holds the one server shared by the tests of a suite. It is filled in SetUpTestSuite and emptied
// in TearDownTestSuite, and server() may be used only in between.
std::unique_ptr<LocalServer>& serverSlot() {
  static std::unique_ptr<LocalServer> s;
  return s;
}
constexpr DemoUser kStation{"+998900000006", "station123"};
constexpr int kWavSlots = 8;
}  // namespace

// ---------------------------------------------------------------- recording

void RecordingMessenger::send(const std::string& channel, const QByteArray& message, engine::BinaryReply reply) {
  // Only messages that decode as method calls are logged, but every message is passed on below. A
  // method "start" on "uz.zarvek/stt" is logged as "stt.start"; a channel without a short form
  // keeps its full name as the prefix.
  if (auto call = engine::codec::decodeMethodCall(message)) {
    const std::string prefix = channel == "uz.zarvek/stt" ? "stt." : channel == "uz.zarvek/audio" ? "audio." : channel + ".";
    const std::string name = prefix + call->method;
    log_.push_back({name, AppTicker::instance().now()});
    calls.emplace_back(name, call->arguments);
    // A missing reply stays missing, so the inner messenger sees the same request it would see
    // without the recorder.
    if (reply) {
      // The reply's arrival, too: the runner's clocks start there.
      std::vector<LogEntry>* log = &log_;
      // The reply is logged before the inner callback runs, so whatever the application logs in
      // response comes after it. The lambda holds a pointer to the log, not to this messenger.
      reply = [log, name, inner = std::move(reply)](const QByteArray& r) {
        log->push_back({name + ".reply", AppTicker::instance().now()});
        inner(r);
      };
    }
  }
  inner_.send(channel, message, std::move(reply));
}

// ---------------------------------------------------------------- host page

void TestHeader::setAttempt(const ExamAttempt& a) {
  last = a;
  ++calls;
  update();
}

void TestHeader::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor::fromRgba(0xFF221741));
  p.setPen(QColor::fromRgba(0xFFF1EDFB));
  p.drawText(rect().adjusted(22, 0, -22, 0), Qt::AlignVCenter | Qt::AlignLeft,
             QStringLiteral("%1 · %2 · xato %3/%4").arg(last.fullName, last.headerTitle).arg(last.mistakeCount).arg(last.maxMistakes));
}

TestHost::TestHost(std::vector<LogEntry>& log, QWidget* parent) : QWidget(parent), log_(log) {
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
}

void TestHost::show(const ExamAttempt& a, const Setup& setup) {
  // For the attempt already on screen the whole call is skipped, so a different setup passed with
  // it has no effect.
  if (runner && runner->attempt().attemptId == a.attemptId) return;  // same attempt, same runner
  closeRunner();
  attempt = a;
  header = new TestHeader;
  ExamRunner::Options o;
  o.attempt = a;
  o.palette = setup.palette;
  o.fitted = setup.fitted;
  o.allowSplit = setup.allowSplit;
  o.header = header;
  o.onExit = [this] {
    ++exits;
    log_.push_back({"exit", AppTicker::instance().now()});
  };
  // Keeps the page's copy in step with the runner. Any change of the attempt is logged as
  // "answer".
  o.onAttemptChanged = [this](const ExamAttempt& next) {
    attempt = next;
    ++changes;
    log_.push_back({"answer", AppTicker::instance().now()});
  };
  // Without setup.retry the callback stays empty, so a test can also show a runner that was given
  // no way to retry.
  if (setup.retry) o.onRetry = [this] { ++retries; };
  runner = new ExamRunner(std::move(o), this);
  layout()->addWidget(runner);
  runner->show();
}

// Deletes the runner at once, so its destructor has finished before show() builds the next one.
// Calling it with no runner is harmless, as deleting null does nothing.
void TestHost::closeRunner() {
  delete runner;
  runner = nullptr;
  header = nullptr;
}

// ---------------------------------------------------------------- rig

void ExamRig::SetUpTestSuite() {
  serverSlot() = std::make_unique<LocalServer>();
  ASSERT_TRUE(serverSlot()->start()) << "zarvek-server did not start";
}

void ExamRig::TearDownTestSuite() { serverSlot().reset(); }

LocalServer& ExamRig::server() { return *serverSlot(); }

void ExamRig::SetUp() {
  server().reset();
  // From here ticker time moves only through turns() and stepTicker().
  AppTicker::instance().useManualClock(true);
  ASSERT_TRUE(wavs.isValid());
  ASSERT_TRUE(sinkDir.isValid());
  // Silent recordings in every slot; a test writes speech into the ones it listens to.
  for (int i = 1; i <= kWavSlots; ++i) {
    speech::Pcm silence;
    silence.sampleRate = speech::kRecognizerRate;
    silence.channels = 1;
    // Half as many zero samples as the sample rate, in one channel, make half a second of silence.
    silence.samples.assign(size_t(speech::kRecognizerRate / 2), 0);
    ASSERT_TRUE(speech::writeWavFile(QDir(wavs.path()).filePath(QStringLiteral("%1.wav").arg(i, 3, 10, QChar('0'))).toStdString(), silence));
  }
  // The environment is set before the speech and audio state is reset and the application is
  // mounted, so what is created afterwards can pick up this test's folders.
  qputenv("ZARVEK_STT_INPUT", wavs.path().toUtf8());
  qunsetenv("ZARVEK_STT_MODEL");
  sinkLog = QDir(sinkDir.path()).filePath(QStringLiteral("events.log"));
  qputenv("ZARVEK_AUDIO_SINK", ("null:" + sinkLog).toUtf8());
  hct::resetSpeechAndAudio();
  hostClock = std::make_unique<speech::ManualClock>();
  // Only a raw pointer is handed over. The rig keeps ownership, and TearDown clears the pointer
  // again.
  hct::setClock(hostClock.get());

  sessions = std::make_shared<MemorySessionStore>();
  api = std::make_shared<ApiClient>(*sessions);
  api->setBaseUrl(server().apiBase());
  signIn(*api, kStation);
  const QString base = server().apiBase();
  zarvek::StartSetup setup;
  setup.store = std::shared_ptr<OfflineStore>();
  setup.updates = std::shared_ptr<UpdateService>();
  setup.overrides = std::vector<state::Override>{
      apiClientProvider.overrideWithValue(api),
      connectivityProvider.overrideWith([base] { return std::make_unique<ConnectivityService>(base, 3'600'000); })};
  std::vector<LogEntry>* entries = &log;
  setup.rootView = [entries] { return std::make_unique<TestHost>(*entries); };
  // Every call the application makes on the host's channels goes through the log.
  setup.mounted = [this](state::ProviderScope&) {
    // Wraps the messenger bound at this moment and then takes its place, so the recorder depends
    // on the original staying alive.
    appEnd = std::make_unique<RecordingMessenger>(*host_binding::messenger(), log);
    host_binding::setMessenger(appEnd.get());
  };
  mount = std::make_unique<HostMount>(QSize(800, 600), std::move(setup));
  window = mount->window();
  scope = mount->scope();
  host = dynamic_cast<TestHost*>(mount->root());
  ASSERT_NE(host, nullptr) << "the host page was not mounted";
  // Forgets the requests made while signing in and mounting, so the counts start from zero.
  server().clearLog();
}

void ExamRig::TearDown() {
  // The host is null when SetUp stopped early, because the framework runs TearDown after a failed
  // SetUp as well.
  if (host) host->closeRunner();
  turns(10);  // the runner's parting cancel and stop are answered
  host = nullptr;
  mount.reset();
  turns(3);
  // The recorder goes after the mount, because the application may still send through it while it
  // is being taken down.
  appEnd.reset();
  hct::setClock(nullptr);
  hct::resetSpeechAndAudio();
  api.reset();
}

ExamAttempt ExamRig::startAttempt(const QString& studentId) {
  auto repo = scope->container().read(examRepositoryProvider);
  ExamAttempt a = awaitTask(repo->start(studentId));
  // Drops the start request from the server log, so a test sees only what the runner sends.
  server().clearLog();
  return a;
}

void ExamRig::showRunner(const ExamAttempt& attempt, QSize size, const TestHost::Setup& setup) {
  window->resize(size);
  host->show(attempt, setup);
  turns(5);
}

// Each turn handles events and then moves the ticker by 16 ms, so turns(5) covers 80 ms. The last
// pass handles what the final step posted.
void ExamRig::turns(int n) {
  for (int i = 0; i < n; ++i) {
    QApplication::processEvents();
    AppTicker::instance().advance(16);
  }
  QApplication::processEvents();
}

bool ExamRig::waitUntil(const std::function<bool()>& cond) {
  // Sleeps in real time, up to 1000 waits of 10 ms or about ten seconds, and moves neither manual
  // clock.
  for (int i = 0; i < 1000 && !cond(); ++i) QTest::qWait(10);
  return cond();
}

void ExamRig::stepTicker(int ms) {
  // Small steps let events run at the ticker time that caused them, not all at the end. For 25 ms
  // the steps are 10, 10 and 5.
  for (int t = 0; t < ms; t += 10) {
    AppTicker::instance().advance(std::min(10, ms - t));
    QApplication::processEvents();
  }
  QApplication::processEvents();
}

void ExamRig::stepHost(int ms) {
  // Moves only the host's clock, so 250 ms becomes 100, 100 and 50. Several event passes per step
  // let a call and its reply cross between host and application.
  for (int done = 0; done < ms; done += 100) {
    hostClock->advance(uint64_t(std::min(100, ms - done)));
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }
}

qint64 ExamRig::correctIndexOf(const ExamQuestion& q, const ExamAttempt& a) {
  // The local server puts the right option of its n-th question (from 1) at n - 1 mod 4.
  Q_UNUSED(a);
  // An id ending in "-q6" gives number 6 and position (6 - 1) % 4 = 1. What is returned is the
  // index stored in the option at that position, which need not equal the position, or -1 if there
  // are too few options.
  const QStringList parts = q.id.split(QStringLiteral("-q"));
  const int number = parts.size() == 2 ? parts.at(1).toInt() : 1;
  const int position = (number - 1) % 4;
  return position < q.options.size() ? q.options.at(position).index : -1;
}

qint64 ExamRig::wrongIndexOf(const ExamQuestion& q, const ExamAttempt& a) {
  const qint64 right = correctIndexOf(q, a);
  // Takes the first option that is not the right one, or gives -1 when there is none.
  for (const ExamOption& o : q.options)
    if (o.index != right) return o.index;
  return -1;
}

void ExamRig::speakInto(int slot, const QString& text, const char* voice) {
  speech::Pcm pcm;
  ASSERT_TRUE(speech::espeak::synthesize(text.toStdString(), voice, speech::Voice::wordsPerMinute(0), pcm));
  // The name must match the pattern used in SetUp, so slot 3 replaces the silent 003.wav. The
  // speech is converted to the same mono format and rate.
  const QString file = QDir(wavs.path()).filePath(QStringLiteral("%1.wav").arg(slot, 3, 10, QChar('0')));
  ASSERT_TRUE(speech::writeWavFile(file.toStdString(), speech::toMono(pcm, speech::kRecognizerRate)));
}

int ExamRig::answerPosts() {
  int n = 0;
  for (const QJsonValue& e : server().log()) {
    const QString path = e.toObject().value("path").toString();
    // Counts requests since the log was last cleared, whether or not they succeeded.
    if (e.toObject().value("method").toString() == "POST" && path.startsWith("/exams/") && path.endsWith("/answer")) ++n;
  }
  return n;
}

int ExamRig::finishPosts() {
  int n = 0;
  for (const QJsonValue& e : server().log()) {
    const QString path = e.toObject().value("path").toString();
    if (e.toObject().value("method").toString() == "POST" && path.endsWith("/finish")) ++n;
  }
  return n;
}

std::vector<std::string> ExamRig::sequence(const std::vector<std::string>& only) const {
  std::vector<std::string> out;
  for (const LogEntry& e : log)
    if (only.empty() || std::find(only.begin(), only.end(), e.what) != only.end()) out.push_back(e.what);
  return out;
}

QStringList ExamRig::sinkEvents() const {
  QFile f(sinkLog);
  // A log that cannot be opened, for example because nothing has been written yet, counts as no
  // events.
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void ExamRig::tap(QWidget* w) {
  // A fatal assertion leaves only this helper, so the calling test goes on after a null widget.
  ASSERT_NE(w, nullptr);
  const QPoint c = w->rect().center();
  QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, c);
  QApplication::processEvents();
}

void ExamRig::save(const QString& name) {
  turns(5);
  stepTicker(600);  // entrances and bars settle
  turns(2);
  // Saving an image does not create missing folders, so the directory is made first.
  QDir().mkpath(QStringLiteral(ZARVEK_BINARY_DIR "/screenshots"));
  window->grab().save(QStringLiteral(ZARVEK_BINARY_DIR "/screenshots/") + name + QStringLiteral(".png"));
}

void ExamRig::hostSends(const std::string& method, const engine::EncodableValue& args) {
  // Sends from the host's end, as a real speech event would come. This path does not pass through
  // the recorder, so the event itself is not in the log.
  engine::MethodChannel ch(mount->engine()->messenger(), "uz.zarvek/stt");
  ch.invokeMethod(method, args);
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

}  // namespace exam_test
