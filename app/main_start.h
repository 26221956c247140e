// What a test changes in the program's start. The test registers it before
// the engine runs the module's entry; the entry takes it once and builds the
// root scope with it, so a test mounts the program the way the host does and
// only the parts named here differ.
#pragma once

#include "state/state.h"

#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class OfflineStore;
class UpdateService;

namespace state {
class ProviderScope;
}

namespace zarvek {

struct StartSetup {
  // The offline store instead of the user's (null: none); the entry opens none.
  std::optional<std::shared_ptr<OfflineStore>> store;
  // The update service instead of a new one; null: no pending swap, no checks.
  std::optional<std::shared_ptr<UpdateService>> updates;
  // Placed after the entry's own overrides, so they win.
  std::vector<state::Override> overrides;
  // The root scope's child instead of the program's root view.
  std::function<std::unique_ptr<QWidget>()> rootView;
  // Told of the root scope once the host has it.
  std::function<void(state::ProviderScope&)> mounted;
};

// Taken by the next run of the entry; an empty hook clears one not yet taken.
Q_DECL_EXPORT void setStartHook(std::function<void(StartSetup&)> hook);

}  // namespace zarvek
