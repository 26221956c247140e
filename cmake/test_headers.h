// The test programs' common headers on top of the program's own.
#pragma once

#include "common_headers.h"

#include <QtTest/QTest>
#include <gtest/gtest.h>
