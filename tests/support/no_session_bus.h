// A test program run by hand, outside CTest, gets no session bus either unless one was named: without
// an address libdbus launches a bus of its own (a fork from a threaded process, which can deadlock),
// so the address is pointed at a socket that does not exist and every connection is refused at once.
#pragma once

#include <stdlib.h>

namespace cueloom::testing {

// libdbus takes an empty address for none.
inline void refuseSessionBusUnlessNamed() {
  const char* address = ::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address == nullptr || *address == '\0') ::setenv("DBUS_SESSION_BUS_ADDRESS", CUELOOM_NO_SESSION_BUS, 1);
}

}  // namespace cueloom::testing
