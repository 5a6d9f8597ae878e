#pragma once
#include "platform/object/object.h"
