// The main window: hosts the engine's view, registers the host's plugins and
// channels on the engine, and shows itself once the engine's first frame is
// rendered.
#pragma once

#include "engine_project.h"
#include "win32_window.h"

#include "engine/view_controller.h"

#include <memory>

class EngineWindow : public Win32Window {
public:
    explicit EngineWindow(const EngineProject& project);
    ~EngineWindow() override;

    // The view controller while the window exists (for tests and diagnostics).
    engine::ViewController* viewController() const { return engineViewController_.get(); }

protected:
    bool HandleMessage(platform::NativeWindow* window, platform::WindowMessage& message) override;
    bool OnWindowCreated() override;
    void OnWindowDestroyed() override;

private:
    EngineProject project_;
    std::unique_ptr<engine::ViewController> engineViewController_;
};
