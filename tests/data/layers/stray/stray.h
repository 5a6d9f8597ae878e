// A package nobody put on the map.
#pragma once
