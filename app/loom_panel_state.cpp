// The panel state is defined in its header; this file gives its signals their generated code.
#include "app/loom_panel_state.h"
