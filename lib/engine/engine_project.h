// What the engine starts from: where its assets, ICU data and the application
// module are, and the arguments handed to the module's entry point. Relative
// paths are resolved against the folder of the running executable, so a copy of
// the program with its data folder works wherever it is placed.
#pragma once

#include <QString>
#include <string>
#include <vector>

namespace engine {

struct EngineProject {
    // Builds the three paths inside dataFolder: "<data>/engine_assets",
    // "<data>/icudtl.dat", "<data>/app.so".
    explicit EngineProject(const std::string& dataFolder = "data");

    std::string assetsPath;
    // Kept for the project's shape; Qt brings its own ICU, so it is not read.
    std::string icuDataPath;
    std::string appModulePath;
    // Empty: the module's default entry ENGINE_APP_ENTRY_SYMBOL.
    std::string entryPoint;
    std::vector<std::string> entryArguments;

    // An absolute path for one of the paths above.
    static QString resolve(const std::string& path);
};

}  // namespace engine
