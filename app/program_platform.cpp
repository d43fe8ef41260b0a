/*
 * Members are built in the header's order, so the services, platform_ and windows_ exist before
 * delegate_ takes them.
 */
#include "app/program_platform.h"

#include <utility>

namespace cueloom {

ProgramPlatform::ProgramPlatform(SheetFactory sheets)
    : platform_{settings_, keys_, files_, services_},
      windows_(WindowPlatform::forApplication()),
      delegate_(platform_, *windows_, std::move(sheets)) {}

}  // namespace cueloom
