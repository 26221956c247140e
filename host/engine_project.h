// The start-up description the host hands to the engine: built from the folder
// name "data" next to the program, with the program's arguments.
#pragma once

#include "engine/engine_project.h"

using EngineProject = engine::EngineProject;
