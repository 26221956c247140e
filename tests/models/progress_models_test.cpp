#include "core/models/progress_models.h"
