// The small widgets of the screens: loading dots and bar, slide-in panels, the screenshot key.
#pragma once
#include "platform/object/reflection.h"

void register_screen_widgets(eng::Registry& r);
