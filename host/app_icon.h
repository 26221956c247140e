// The program's icon, the picture of resources/zarvek.svg (which the desktop
// entry installs) drawn with QPainter: reading the SVG at window creation
// loaded Qt's SVG icon engine and QtSvg into every start.
#pragma once

#include <QIcon>

QIcon ZarvekIcon();
