// Window classes: every size-dependent layout decision goes through these.
#pragma once

#include <QtCore/QString>

enum class AppWindowClass { compact, medium, expanded };

// compact below 600, medium below 840, expanded from 840 or when not a number.
AppWindowClass windowClassFor(double width);
QString toString(AppWindowClass c);
