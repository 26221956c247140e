#include "core/models/content_models.h"
