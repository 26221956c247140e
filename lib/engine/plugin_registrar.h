// What a native plugin library receives to register itself with the engine.
#pragma once

#include "binary_messenger.h"

#include <string>

namespace engine {

class PluginRegistrar {
public:
    virtual ~PluginRegistrar() = default;
    virtual const std::string& pluginName() const = 0;
    // The host's end of the engine's messenger.
    virtual BinaryMessenger& messenger() = 0;
};

}  // namespace engine
