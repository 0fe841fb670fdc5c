#pragma once

// <windows.h> as the Win32 layer uses it. The W functions are named
// explicitly everywhere, so the A/W macros that collide with the names of the
// file-system interface are taken back here.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#undef DeleteFile
#undef CreateFile
#undef MessageBox
