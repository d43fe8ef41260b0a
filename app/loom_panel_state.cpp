// The panel's state is a header-only QObject; this file gives its signals their generated code.
#include "app/loom_panel_state.h"
