// The bottom of the engine reaching its top: refused.
#pragma once
#include "platform/scene/scene.h"
