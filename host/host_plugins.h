// The native plugin libraries the host registers on the engine.
#pragma once

#include "engine/view_controller.h"

void RegisterHostPlugins(engine::Engine* engine);
