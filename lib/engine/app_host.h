// What the engine hands to the application module it loads. The module is a
// shared library exporting one C entry point named ENGINE_APP_ENTRY_SYMBOL:
//
//   extern "C" Q_DECL_EXPORT void engine_app_main(engine::AppHost* host);
//
// The entry runs on the main event loop after the view exists; it may return at
// once and continue asynchronously. The host pointer lives as long as the view.
#pragma once

#include "binary_messenger.h"

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#define ENGINE_APP_ENTRY_SYMBOL "engine_app_main"

namespace engine {

class AppHost {
public:
    virtual ~AppHost() = default;
    // The application's end of the messenger; the host's channels answer on the other end.
    virtual BinaryMessenger& messenger() = 0;
    // The program's arguments after the program name, UTF-8.
    virtual const std::vector<std::string>& arguments() const = 0;
    // Places the root widget into the view (taking ownership); the engine then
    // renders its next frame and runs the next-frame callbacks.
    virtual void runApp(std::unique_ptr<QWidget> root) = 0;
    // Ends the program with this exit code without showing anything further.
    virtual void exit(int code) = 0;
};

using AppEntry = void (*)(AppHost* host);

}  // namespace engine
