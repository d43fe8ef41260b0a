// The sheets the main panel presents, by kind.
#pragma once

#include "app/sheet_factory.h"

namespace cueloom::sheets {

// The sheet of the kind, made anew for each presentation; the caller owns it.
LoomSheet* makeSheet(SheetKind kind, LoomModel& model, QWidget* parent);

}  // namespace cueloom::sheets
