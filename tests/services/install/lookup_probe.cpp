// Prints where the helper lookup finds each named helper, one "name<TAB>path" a line, or the lookup's
// message. The install test copies it beside the installed program, so it looks from the installed
// layout exactly as the program does.
#include <cstdio>

#include "core/conversion_error.h"
#include "services/helper_lookup.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    try {
      std::printf("%s\t%s\n", argv[i], cueloom::LocalModels::helper(argv[i]).c_str());
    } catch (const cueloom::ConversionError& error) {
      std::printf("%s\t%s\n", argv[i], error.message().c_str());
    }
  }
  return 0;
}
