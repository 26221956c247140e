// For the real-window tests only: with ZARVEK_SCREEN_PROBE naming a folder,
// the program writes where its visible widgets are on the screen each time a
// file "ask" appears there (into "widgets.tsv", then removes "ask"), so a test
// driving the window with X input finds its controls without guessing pixels,
// and what kind of control each is (button, dropdown, date part, text field...).
#pragma once

namespace ScreenProbe {
void installFromEnvironment();
}
