// Compiled against the display layer's include folder by the build's layer test: the display
// header must be found, and the app header above it must not.
#include "display/Viewport.h"
#ifdef VINTREL_PROBE_UPWARD
#include "app/AppState.h"
#endif
