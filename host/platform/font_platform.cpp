#include "platform/font_platform.h"

#include <fontconfig/fontconfig.h>

namespace platform {

// FcInit builds the process's current configuration; Qt's font database asks
// for that same configuration, so whatever is read here is not read again.
FontConfigurationRead::FontConfigurationRead() : thread_([] { (void)FcInit(); }) {}

FontConfigurationRead::~FontConfigurationRead() { wait(); }

void FontConfigurationRead::wait() {
    if (thread_.joinable()) thread_.join();
}

}  // namespace platform
