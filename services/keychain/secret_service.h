// What a session lacks when the Secret Service (the key store of Linux desktops) could not keep a key.
#pragma once

namespace cueloom {

enum class SecretServiceLack {
  secretService,    // no session bus, or nothing on it provides org.freedesktop.secrets
  defaultKeyring,   // the service has no collection under the alias "default" (a fresh session)
  unlockedKeyring,  // the default collection is locked and was not unlocked
  unknown,          // the service looks usable; its failure has another cause
};

// Asks the session bus, without starting a bus of its own (no D-Bus autolaunch). Blocks for at most a
// few seconds; call it only after the store failed.
SecretServiceLack secretServiceLack();

}  // namespace cueloom
