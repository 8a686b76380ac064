// The program's icon, loaded at a size the system names.
#pragma once
#include "UniqueHandle.h"

// The program's MAINICON at the size of system metrics `metricX` by `metricY`; throws when the
// program carries none.
UniqueIcon ApplicationIcon(int metricX, int metricY);
