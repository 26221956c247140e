// Process start-up services the host asks of the operating system: a console
// for diagnostics and the main thread's component apartment. On this platform
// a program already writes to the terminal (or the file) its parent gave it,
// and there is no component apartment, so these are thin or empty.
#pragma once

namespace platform {

// The parent's console: the standard streams are inherited, so always true.
bool AttachParentConsole();
// Whether a debugger is tracing the process (TracerPid in /proc/self/status).
bool IsDebuggerPresent();
// A new console window for the streams: none exists here, so false.
bool AllocateConsole();

// No component apartment here; kept so start-up and shutdown read in order.
void InitializeApartment();
void UninitializeApartment();

}  // namespace platform
