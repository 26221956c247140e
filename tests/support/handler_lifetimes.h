// The tests' application: it fails the running test when an object is
// destroyed while one of its own events is being handled, directly or because
// an ancestor went (a button deleted by its own click, a dropdown by its own
// choice, a section by a click inside it). Qt often survives that by luck and
// the sanitizers see nothing, so the rule is checked here, on every event the
// suite sends.
//
//   int main(int argc, char** argv) {
//     WatchedApplication app(argc, argv);
//     ...
//   }
//
// A test that wants to see the faults itself holds a LifetimeFaults::Capture.
#pragma once

#include <QtCore/QMetaEnum>
#include <QtCore/QString>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <execinfo.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

QT_BEGIN_NAMESPACE
// Qt's table of tool hooks (stable and versioned for debugging tools); slot 4
// is called from every QObject's destructor.
extern Q_CORE_EXPORT quintptr qtHookData[];
QT_END_NAMESPACE

namespace LifetimeFaults {

struct Frame {
  QObject* object;
  const char* className;
  QString name;
  QEvent::Type type;
  bool watched;  // a widget, or an object of ours
  bool gone = false;
};

inline std::vector<Frame>& frames() {
  thread_local std::vector<Frame> stack;
  return stack;
}

struct State {
  std::mutex mutex;
  std::vector<std::string>* capture = nullptr;  // a Capture is active
  int count = 0;
  void (*previousHook)(QObject*) = nullptr;
  bool hooked = false;
};

inline State& shared() {
  static State s;
  return s;
}

inline const char* eventName(QEvent::Type t) {
  const char* k = QMetaEnum::fromType<QEvent::Type>().valueToKey(t);
  return k ? k : "user event";
}

// Qt's own plumbing (timers, socket notifiers, threads) is built to end inside
// its own events; widgets and the program's own objects are not.
inline bool watchedObject(QObject* o, const char* className) {
  const bool qtClass = className[0] == 'Q' && className[1] >= 'A' && className[1] <= 'Z';
  return o->isWidgetType() || !qtClass;
}

// Deleted by design: the deferred deletion of the object itself.
inline bool selfEnding(const Frame& f, QObject* o) { return f.type == QEvent::DeferredDelete && f.object == o; }

inline void report(const std::string& text) {
  State& s = shared();
  {
    std::lock_guard lock(s.mutex);
    ++s.count;
    if (s.capture) {
      s.capture->push_back(text);
      return;
    }
  }
  std::fprintf(stderr, "handler lifetime fault: %s\n", text.c_str());
  void* trace[48];
  const int n = ::backtrace(trace, 48);
  ::backtrace_symbols_fd(trace, n, STDERR_FILENO);
  ADD_FAILURE() << "destroyed inside its own handler: " << text;
  if (std::getenv("ZARVEK_LIFETIME_ABORT")) std::abort();
}

inline void onDestroyed(QObject* o) {
  if (auto prev = shared().previousHook) prev(o);
  auto& st = frames();
  std::string handled;
  const Frame* first = nullptr;
  for (auto it = st.rbegin(); it != st.rend(); ++it) {
    if (it->object != o || it->gone) continue;
    it->gone = true;
    if (!it->watched || selfEnding(*it, o)) continue;
    if (!first) first = &*it;
    if (!handled.empty()) handled += ", ";
    handled += eventName(it->type);
  }
  if (!first) return;
  std::string text = first->className;
  if (!first->name.isEmpty()) text += " '" + first->name.toStdString() + "'";
  text += " while handling " + handled;
  report(text);
}

// Sees the faults of a scope instead of failing the test with them.
class Capture {
 public:
  Capture() {
    std::lock_guard lock(shared().mutex);
    previous_ = shared().capture;
    shared().capture = &faults_;
  }
  ~Capture() {
    std::lock_guard lock(shared().mutex);
    shared().capture = previous_;
  }
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  const std::vector<std::string>& faults() const { return faults_; }

 private:
  std::vector<std::string> faults_;
  std::vector<std::string>* previous_ = nullptr;
};

}  // namespace LifetimeFaults

class WatchedApplication : public QApplication {
 public:
  WatchedApplication(int& argc, char** argv) : QApplication(argc, argv) {
    using namespace LifetimeFaults;
    // Slots: 1 the table's size, 2 Qt's version, 4 the object-removed hook.
    constexpr int kSize = 1, kVersion = 2, kRemoveObject = 4;
    if (qtHookData[kSize] <= quintptr(kRemoveObject) || (qtHookData[kVersion] >> 16) != 6) {
      std::fprintf(stderr, "handler lifetimes: Qt's hook table is not the one known; the check is off\n");
      return;
    }
    shared().previousHook = reinterpret_cast<void (*)(QObject*)>(qtHookData[kRemoveObject]);
    qtHookData[kRemoveObject] = reinterpret_cast<quintptr>(&onDestroyed);
    shared().hooked = true;
  }
  ~WatchedApplication() override {
    using namespace LifetimeFaults;
    if (shared().hooked) qtHookData[4] = reinterpret_cast<quintptr>(shared().previousHook);
    shared().hooked = false;
  }

  bool notify(QObject* receiver, QEvent* e) override {
    auto& st = LifetimeFaults::frames();
    const char* cls = receiver->metaObject()->className();
    st.push_back({receiver, cls, receiver->objectName(), e->type(), LifetimeFaults::watchedObject(receiver, cls)});
    struct Pop {
      std::vector<LifetimeFaults::Frame>& st;
      ~Pop() { st.pop_back(); }
    } pop{st};
    return QApplication::notify(receiver, e);
  }
};
