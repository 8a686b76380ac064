// The core's rectangles and Win32's RECT, one into the other.
#pragma once
#include <windows.h>

#include "WindowSystem.h"

inline TRect FromRECT(const RECT& r) noexcept { return {r.left, r.top, r.right, r.bottom}; }
inline RECT ToRECT(const TRect& r) noexcept { return {r.Left, r.Top, r.Right, r.Bottom}; }
