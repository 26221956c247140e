// The test programs' common headers on top of the program's own. QtTest
// stays out: its per-folder definitions would make the header unusable.
#pragma once

#include "common_headers.h"

#include <gtest/gtest.h>
