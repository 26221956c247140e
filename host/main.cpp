// The host program: opens the main window, starts the engine with the
// application module in "data" and runs the message loop until the window
// closes. Exit code 0 after the window closed, 1 when the window or the
// engine's view cannot be created.
#include "engine_project.h"
#include "engine_window.h"
#include "platform/font_platform.h"
#include "platform/process_platform.h"
#include "platform/window_platform.h"
#include "utils.h"

#include <QApplication>

int main(int argc, char** argv) {
    // Read while Qt, the window and the module start; waited for before the
    // module's first text.
    platform::FontConfigurationRead fonts;

    // Taken before QApplication strips the options it knows from argv.
    std::vector<std::string> arguments = CommandLineArgumentsUtf8(argc, argv);

    if (!platform::AttachParentConsole() && platform::IsDebuggerPresent()) AttachDebugConsole();

    platform::InitializeApartment();

    QApplication::setApplicationName("zarvek");
    QApplication::setOrganizationDomain("uz.zarvek");
    QApplication::setApplicationVersion(ZARVEK_APP_VERSION);
    QApplication::setDesktopFileName("zarvek");
    QApplication app(argc, argv);

    EngineProject project("data");
    project.entryArguments = std::move(arguments);

    EngineWindow window(project);
    if (!window.Open(QStringLiteral("Zarvek akademiyasi"), Win32Window::Point(10, 10), Win32Window::Size(1360, 860)))
        return 1;
    window.SetQuitWhenClosed(true);
    fonts.wait();

    const int code = platform::RunMessageLoop();

    platform::UninitializeApartment();
    return code;
}
