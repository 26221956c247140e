#include "core/models/finance_models.h"
