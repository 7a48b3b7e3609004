#pragma once
// The Qt glue of the Windows host: puts the UI engine's view into the Win32
// main frame (win32_platform.h) and ties the frame's events to the engine.
// Everything Windows-specific beyond that lives in the plain Win32 layer.

#include "host_run.h"

namespace quorvel::host::win32 {

// Hooks for run(): the view embedded in the program's frame window, which is
// shown when the view has drawn its first frame and ends the program when it
// is closed.
WindowHooks frameHooks();

} // namespace quorvel::host::win32
