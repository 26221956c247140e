#include "core/models/people_models.h"
