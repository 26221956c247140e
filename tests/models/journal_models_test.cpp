#include "core/models/journal_models.h"
