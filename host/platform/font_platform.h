// The system's font configuration. Fontconfig reads its configuration files
// and font caches the first time a text is measured, which would be the first
// page's build; FontConfigurationRead reads them on a worker thread while the
// window and the application module load. (Windows keeps its fonts in the
// system; there this is nothing.)
#pragma once

#include <thread>

namespace platform {

class FontConfigurationRead {
public:
    // Starts the read at once.
    FontConfigurationRead();
    // Waits for it, as wait() does.
    ~FontConfigurationRead();
    FontConfigurationRead(const FontConfigurationRead&) = delete;
    FontConfigurationRead& operator=(const FontConfigurationRead&) = delete;

    // Returns once the configuration is read (or its read failed: the first
    // text then tries again, as it would have without this).
    void wait();

private:
    std::thread thread_;
};

}  // namespace platform
