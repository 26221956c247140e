#include "core/models/authoring_models.h"
