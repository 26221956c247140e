#include "core/models/stats_models.h"
