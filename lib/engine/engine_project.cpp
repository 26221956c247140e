/*
 * Appends fixed names to a data folder without touching the disk; relative paths become absolute
 * only in resolve.
 */
#include "engine/engine_project.h"

#include <QCoreApplication>
#include <QDir>

namespace engine {

EngineProject::EngineProject(const std::string& dataFolder)
    : assetsPath(dataFolder + "/engine_assets"),
      icuDataPath(dataFolder + "/icudtl.dat"),
      appModulePath(dataFolder + "/app.so") {}

QString EngineProject::resolve(const std::string& path) {
    const QString p = QString::fromStdString(path);
    if (QDir::isAbsolutePath(p)) return QDir::cleanPath(p);
    // QCoreApplication must exist by now to supply the executable's folder.
    return QDir::cleanPath(QDir(QCoreApplication::applicationDirPath()).filePath(p));
}

}  // namespace engine
