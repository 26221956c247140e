#include "engine_window.h"

#include "host_plugins.h"

#include "channels/host_channels.h"
#include "secure_storage/secure_storage.h"

EngineWindow::EngineWindow(const EngineProject& project) : project_(project) {}

EngineWindow::~EngineWindow() {
    if (engineViewController_) OnWindowDestroyed();
}

bool EngineWindow::OnWindowCreated() {
    if (!Win32Window::OnWindowCreated()) return false;
    // The saved session decides the first page: its key-ring read goes on
    // while the module is loaded and builds what does not need it.
    SecureStoragePlugin::readAhead();

    const QRect frame = ClientRect();
    engineViewController_ = std::make_unique<engine::ViewController>(frame.width(), frame.height(), project_);
    engine::Engine* engine = engineViewController_->engine();
    if (!engine || !engineViewController_->view()) return false;

    // This order is fixed.
    RegisterHostPlugins(engine);
    RegisterAudioChannel(engine->messenger());
    RegisterSpeechChannel(engine->messenger());
    EmbedChild(engineViewController_->view());

    engine->setNextFrameCallback([this]() { Reveal(); });
    engineViewController_->forceRedraw();
    return true;
}

void EngineWindow::OnWindowDestroyed() {
    if (!engineViewController_) return;
    // The channels' handlers go before the messenger they are installed on.
    if (engineViewController_->engine()) UnregisterHostChannels();  // registered exactly when there is an engine
    engineViewController_.reset();
}

bool EngineWindow::HandleMessage(platform::NativeWindow* window, platform::WindowMessage& message) {
    if (engineViewController_ && message.event && engineViewController_->handleTopLevelEvent(message.event))
        return true;
    if (message.kind == platform::MessageKind::FontChange && engineViewController_ &&
        engineViewController_->engine())
        engineViewController_->engine()->reloadSystemFonts();
    return Win32Window::HandleMessage(window, message);
}
