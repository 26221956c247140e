// The program's own start path, in process: the host's main window opens, its
// engine loads data/app.so and runs the module's entry, which builds the root
// scope inside the engine's view. What a test changes (stores, server address,
// services, or the root view itself for one component) goes in through the
// entry's start hook; there is no other way to mount the program in a test.
#pragma once

#include <QtCore/QPointer>
#include <QtCore/QSize>
#include <QtWidgets/QWidget>

#include <memory>

#include "main_start.h"
#include "state/provider_scope.h"

class EngineWindow;
namespace engine {
class Engine;
}

class HostMount {
 public:
  // Opens the window at size and waits until its first frame is shown.
  HostMount(QSize size, zarvek::StartSetup setup);
  ~HostMount();
  HostMount(const HostMount&) = delete;
  HostMount& operator=(const HostMount&) = delete;

  // The host's top-level window; the engine's view is its one child.
  QWidget* window() const;
  state::ProviderScope* scope() const { return scope_; }
  state::Container& container() const { return scope_->container(); }
  // The root scope's child: the program's root view or the component under test.
  QWidget* root() const { return scope_ ? scope_->child() : nullptr; }
  engine::Engine* engine() const;

 private:
  std::unique_ptr<EngineWindow> host_;
  QPointer<state::ProviderScope> scope_;
};
