// What the loader's tests reach: where the module is opened from, and a way
// to open it afresh.
#pragma once

#include <QString>

namespace speech_loader_testing {

// Empty: data/speech.so beside the program.
void setModulePath(const QString& path);
// A worker is opening the module or messages are waiting for it.
bool busy();
// The next message opens the module again (after UnregisterHostChannels; a
// module already open stays mapped).
void forgetModule();

}  // namespace speech_loader_testing
