// A lower package reaching up: refused.
#pragma once
#include "screens/hub.h"
