// The engine and its view, created together by a ViewController.
//
// The engine owns the message pipe: the host end serves plugins and the host's
// channels, the app end goes to the application module through an AppHost. The
// controller loads the module (EngineProject::appModulePath) with QLibrary,
// resolves its entry (ENGINE_APP_ENTRY_SYMBOL unless the project names another)
// and calls it from the event loop once the view exists. When the module cannot
// be loaded or has no entry, the controller has neither engine nor view.
//
// Frames: the engine renders nothing until the module calls runApp. A frame is
// the view polished and the root's layout activated, which works while the
// window is still hidden; its pixels are painted by Qt into the shown window.
// Next-frame callbacks run once, right after the next such frame.
//
// Destroying the controller destroys the view, the engine, every handler on its
// messenger and any work still queued on it. The module itself stays loaded:
// objects and queued events of the module may outlive the view.
#pragma once

#include "engine/app_host.h"
#include "engine/binary_messenger.h"
#include "engine/engine_project.h"
#include "engine/plugin_registrar.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QEvent;
class QLibrary;

namespace engine {

class ViewController;

class Engine {
public:
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The host's end of the messenger.
    BinaryMessenger& messenger();
    // The registrar of one plugin, created on first request and kept for the engine's life.
    PluginRegistrar* registrarForPlugin(const std::string& pluginName);
    // Runs once after the next rendered frame; a new callback replaces one not yet run.
    void setNextFrameCallback(std::function<void()> callback);
    // Asks for a frame (after runApp; before it there is nothing to render).
    void scheduleFrame();
    // Fonts are Qt's: after a font change every widget is told to re-measure.
    void reloadSystemFonts();

    const EngineProject& project() const { return project_; }
    int framesRendered() const { return framesRendered_; }

private:
    friend class ViewController;
    class Host;
    class Registrar;
    Engine(EngineProject project, QWidget* view);
    void start(AppEntry entry);
    void renderFrame();

    EngineProject project_;
    QPointer<QWidget> view_;
    MessagePipe pipe_;
    std::unique_ptr<Host> host_;
    std::map<std::string, std::unique_ptr<Registrar>> registrars_;
    std::function<void()> nextFrame_;
    std::unique_ptr<QObject> frameContext_;  // drops a scheduled frame when the engine goes
    bool frameScheduled_ = false;
    bool hasRoot_ = false;
    bool exiting_ = false;
    int framesRendered_ = 0;
};

class ViewController {
public:
    // A view of width x height logical pixels running the project's module.
    ViewController(int width, int height, const EngineProject& project);
    ~ViewController();
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    // Both null when the module could not be loaded.
    Engine* engine() { return engine_.get(); }
    QWidget* view() { return view_; }

    // Offered each event of the top-level window first; true when it handled it.
    // Nothing needs it with Qt windowing, so it handles nothing.
    bool handleTopLevelEvent(QEvent* event);
    // Repaints the view and asks the engine for a frame.
    void forceRedraw();

private:
    QPointer<QWidget> view_;  // owned, also once embedded in a window
    std::unique_ptr<Engine> engine_;
    std::unique_ptr<QLibrary> module_;
};

}  // namespace engine
