#pragma once
#include "core/level.h"
