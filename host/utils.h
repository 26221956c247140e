// Start-up helpers: the program's arguments as UTF-8, and a console for a
// program started under a debugger.
#pragma once

#include <string>
#include <vector>

// The arguments after the program name, converted from the locale's encoding
// to UTF-8, in order. Read from argv, which must be taken before QApplication
// removes the options it understands. An argument that does not convert is "".
std::vector<std::string> CommandLineArgumentsUtf8(int argc, char** argv);

// UTF-16 to UTF-8 (at most 32767 code units are read); nullptr, empty input or
// an unpaired surrogate give "".
std::string Utf16ToUtf8(const char16_t* text);

// A console for the standard streams when started under a debugger without one.
void AttachDebugConsole();
