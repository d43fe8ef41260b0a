// How the main panel gets its sheets: the window layer knows only the sheet's kind; the sheets' own
// library gives the real ones (sheets/sheet_factory.h), tests may give any.
#pragma once

#include <functional>

#include "app/loom_sheet.h"

namespace cueloom {

using SheetFactory = std::function<LoomSheet*(SheetKind kind, LoomModel& model, QWidget* parent)>;

// A blank sheet of the kind's size that can always be dismissed; stands for a sheet not given.
LoomSheet* placeholderSheet(SheetKind kind, LoomModel& model, QWidget* parent);

}  // namespace cueloom
