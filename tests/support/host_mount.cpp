/*
 * Plants the test's setup in the program's start hook, opens the host window and waits up to 30
 * seconds for a root scope in a visible window. The scope's address comes back through the setup's
 * mounted callback, which still calls the test's own afterwards. The destructor drops the host
 * first, then the messenger and the hook, so nothing of this mount reaches the next.
 */
#include "host_mount.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include "core/host_binding.h"
#include "engine_window.h"

HostMount::HostMount(QSize size, zarvek::StartSetup setup) {
  auto told = std::move(setup.mounted);
  // The callback keeps the address of scope_, which stays fixed because a HostMount can be neither
  // copied nor moved.
  QPointer<state::ProviderScope>* slot = &scope_;
  setup.mounted = [slot, told](state::ProviderScope& s) {
    *slot = &s;
    if (told) told(s);
  };
  // The setup is moved out when the hook runs, so one hook serves one mount.
  zarvek::setStartHook([setup = std::move(setup)](zarvek::StartSetup& s) mutable { s = std::move(setup); });

  EngineProject project;
  project.appModulePath = ZARVEK_APP_MODULE;
  host_ = std::make_unique<EngineWindow>(project);
  const bool opened = host_->Open(QStringLiteral("Zarvek akademiyasi"), Win32Window::Point(10, 10),
                                  Win32Window::Size(unsigned(size.width()), unsigned(size.height())));
  EXPECT_TRUE(opened) << "the host window or the engine's view was not created";
  if (!opened) {
    zarvek::setStartHook({});
    return;
  }
  EXPECT_TRUE(QTest::qWaitFor([&] { return scope_ && window() && window()->isVisible(); }, 30000))
      << "the module's entry never showed its root scope";
  if (QWidget* w = window()) {
    // The host places the window by its outer frame; a test asks for the client area.
    if (w->size() != size) {
      w->resize(size);
      QApplication::processEvents();
    }
    w->activateWindow();
    QApplication::setActiveWindow(w);
  }
}

HostMount::~HostMount() {
  host_.reset();
  // The entry bound the module to this engine's messenger, which is gone now.
  host_binding::setMessenger(nullptr);
  zarvek::setStartHook({});
}

QWidget* HostMount::window() const { return host_ ? host_->GetHandle() : nullptr; }

engine::Engine* HostMount::engine() const {
  return host_ && host_->viewController() ? host_->viewController()->engine() : nullptr;
}
