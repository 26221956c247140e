#include "engine/view_controller.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QLayout>
#include <QLibrary>
#include <QLoggingCategory>
#include <QVBoxLayout>

Q_DECLARE_LOGGING_CATEGORY(lcEngine)

namespace engine {

// The module's view of the engine.
class Engine::Host final : public AppHost {
public:
    explicit Host(Engine* engine) : engine_(engine) {}
    BinaryMessenger& messenger() override { return engine_->pipe_.appEnd(); }
    const std::vector<std::string>& arguments() const override { return engine_->project_.entryArguments; }
    void runApp(std::unique_ptr<QWidget> root) override {
        QWidget* view = engine_->view_;
        if (!view || !root) return;
        // A second runApp replaces the first root, as a new root widget would.
        QLayout* layout = view->layout();
        while (QLayoutItem* item = layout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        layout->addWidget(root.release());
        engine_->hasRoot_ = true;
        engine_->scheduleFrame();
    }
    void exit(int code) override {
        qCDebug(lcEngine) << "module asked to exit with" << code;
        // No frame may follow: a pending one could still reveal the window
        // before the loop sees the exit.
        engine_->exiting_ = true;
        engine_->nextFrame_ = {};
        QCoreApplication::exit(code);
    }

private:
    Engine* engine_;
};

class Engine::Registrar final : public PluginRegistrar {
public:
    Registrar(std::string name, BinaryMessenger& messenger) : name_(std::move(name)), messenger_(messenger) {}
    const std::string& pluginName() const override { return name_; }
    BinaryMessenger& messenger() override { return messenger_; }

private:
    std::string name_;
    BinaryMessenger& messenger_;
};

Engine::Engine(EngineProject project, QWidget* view)
    : project_(std::move(project)), view_(view), host_(std::make_unique<Host>(this)),
      frameContext_(std::make_unique<QObject>()) {}

Engine::~Engine() = default;

BinaryMessenger& Engine::messenger() { return pipe_.hostEnd(); }

PluginRegistrar* Engine::registrarForPlugin(const std::string& pluginName) {
    auto& slot = registrars_[pluginName];
    if (!slot) slot = std::make_unique<Registrar>(pluginName, pipe_.hostEnd());
    return slot.get();
}

void Engine::setNextFrameCallback(std::function<void()> callback) { nextFrame_ = std::move(callback); }

void Engine::scheduleFrame() {
    if (!hasRoot_ || frameScheduled_ || exiting_) return;
    frameScheduled_ = true;
    QMetaObject::invokeMethod(frameContext_.get(), [this]() { renderFrame(); }, Qt::QueuedConnection);
}

void Engine::renderFrame() {
    frameScheduled_ = false;
    QWidget* view = view_;
    if (!view || exiting_) return;
    // The frame is built, polished and laid out while the window may still be
    // hidden, so the window is shown only once there is something to show; its
    // pixels are painted once, into the window, when it is shown (painting them
    // into an image first only to drop it cost a whole extra frame at start).
    view->ensurePolished();
    if (QLayout* layout = view->layout()) layout->activate();
    ++framesRendered_;
    if (auto callback = std::exchange(nextFrame_, {})) callback();
}

void Engine::reloadSystemFonts() {
    if (!view_) return;
    const auto widgets = view_->findChildren<QWidget*>();
    for (QWidget* w : widgets) w->updateGeometry();
    view_->update();
}

void Engine::start(AppEntry entry) {
    QMetaObject::invokeMethod(
        frameContext_.get(), [this, entry]() { entry(host_.get()); }, Qt::QueuedConnection);
}

ViewController::ViewController(int width, int height, const EngineProject& project) {
    const QString path = EngineProject::resolve(project.appModulePath);
    // QLibrary would also try other names (lib*.so); only this file may be the module.
    if (!QFileInfo(path).isFile()) {
        qCWarning(lcEngine) << "no application module at" << path;
        return;
    }
    auto module = std::make_unique<QLibrary>(path);
    // Everything resolved now, so a broken module fails here and not mid-run.
    module->setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!module->load()) {
        qCWarning(lcEngine) << "cannot load the application module" << path << module->errorString();
        return;
    }
    const std::string symbol = project.entryPoint.empty() ? ENGINE_APP_ENTRY_SYMBOL : project.entryPoint;
    auto entry = reinterpret_cast<AppEntry>(module->resolve(symbol.c_str()));
    if (!entry) {
        qCWarning(lcEngine) << "the application module has no entry" << symbol.c_str();
        return;
    }
    module_ = std::move(module);
    view_ = new QWidget;
    view_->setObjectName("engineView");
    view_->resize(width, height);
    view_->setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(view_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    engine_.reset(new Engine(project, view_));
    engine_->start(entry);
}

ViewController::~ViewController() {
    // The view first: the module's widgets may still talk to the messenger while
    // they are destroyed, so the engine (and its pipe) outlives them.
    delete view_.data();
    engine_.reset();
    // QLibrary's destructor leaves the module loaded, as it must: its code may
    // still be referenced by queued events, static objects and Qt's registry.
    module_.reset();
}

bool ViewController::handleTopLevelEvent(QEvent*) { return false; }

void ViewController::forceRedraw() {
    if (view_) view_->update();
    if (engine_) engine_->scheduleFrame();
}

}  // namespace engine
