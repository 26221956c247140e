// The real program in process for end-to-end tests, mounted as the host
// mounts it (host_mount.h), talking to the local zarvek-server, with the key
// store in memory and no update checks. A test signs in through the login page, finds
// widgets on the page shown, steps the kit's ticker and keeps screenshots
// under the build folder.
#pragma once

#include <QtCore/QPointer>
#include <QtCore/QSize>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>

#include "core/force_offline.h"
#include "host_mount.h"
#include "state/provider_scope.h"

class AppButton;
class LocalServer;
class LoginScreen;
class OfflineStore;
class ZarvekApp;
namespace router {
class Router;
}

// Event-loop turns with the ticker stepped one frame each.
void turns(int n = 5);
// Waits on real I/O (10 ms a round, ticker stepped) until cond holds.
bool waitUntil(const std::function<bool()>& cond, int rounds = 1000);

template <class W>
W* findVisible(QObject* root, const QString& name = {}) {
  if (!root) return nullptr;
  for (W* w : root->findChildren<W*>(name))
    if (w->isVisible()) return w;
  return nullptr;
}
// The first visible button with this label inside root.
AppButton* buttonIn(QWidget* root, const QString& label);
// A left click in the middle of w (which must exist), then turns.
void click(QWidget* w);
void press(AppButton* b);
// Saves root's grab() as screenshots/<name> (".png" added when missing).
void saveShot(QWidget* root, QString name);

class ProgramHarness {
 public:
  struct Options {
    // A real offline store in a temporary folder; none otherwise.
    bool offlineStore = false;
    // A connectivity service whose forced-offline switch is forceOffline below;
    // otherwise the service is built as the program builds it.
    bool offlineSwitch = false;
    // Probe interval of that connectivity service.
    int probeIntervalMs = 3'600'000;
    // Once the module's entry has mounted the root scope, before the first page.
    std::function<void()> mounted = {};
  };

  ProgramHarness(LocalServer& server, QSize size);
  ProgramHarness(LocalServer& server, QSize size, Options options);
  virtual ~ProgramHarness();
  ProgramHarness(const ProgramHarness&) = delete;
  ProgramHarness& operator=(const ProgramHarness&) = delete;

  state::Container& container() { return scope->container(); }
  QWidget* page();
  template <class T>
  T* pageAs() {
    return dynamic_cast<T*>(page());
  }
  LoginScreen* login();
  router::Router* router();
  QString location();
  std::shared_ptr<OfflineStore> offlineStore() const { return store_; }
  QString offlineDir() const { return dir_.path(); }

  // Types phone and password into the login page and presses Enter.
  void typeCredentials(const QString& phone, const QString& password);
  // Signs in and waits until the router shows location.
  void signIn(const QString& phone, const QString& password, const QString& location);

  void resize(int w, int h = 800);
  // Settles animations, then saves the window.
  void save(const QString& name);
  template <class W = QWidget>
  W* find(const QString& name) {
    return findVisible<W>(window.get(), name);
  }
  // Every visible AppText's text.
  QStringList texts();

  // Turns the program offline when Options::offlineSwitch is set.
  BoolNotifier forceOffline;
  // The host's top-level window: the root scope sits in the engine's view
  // inside it, and modals open on the window, outside the scope's own tree.
  QPointer<QWidget> window;
  state::ProviderScope* scope = nullptr;
  ZarvekApp* app = nullptr;

 private:
  QTemporaryDir dir_;
  std::shared_ptr<OfflineStore> store_;
  std::unique_ptr<HostMount> mount_;
};
