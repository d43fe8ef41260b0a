// The system's font configuration, read on a thread of its own while Qt connects to the display.
// Reading it (every configuration file of /etc/fonts and the font caches) is the largest part of the
// first text the window lays out, and nothing in the application's construction needs it: made before
// the application, the configuration is ready when the theme asks for the first font.
#pragma once

#include <thread>

namespace cueloom {

class FontconfigPreload {
 public:
  FontconfigPreload();
  ~FontconfigPreload();
  FontconfigPreload(const FontconfigPreload&) = delete;
  FontconfigPreload& operator=(const FontconfigPreload&) = delete;

  // Until the configuration is read. Fontconfig keeps one configuration for the process and makes it
  // safely from any thread, so this only spares Qt reading it a second time alongside.
  void wait();
  // For a start that ends without its window (it handed over or was refused): waits, then frees the
  // configuration, which nothing else will use.
  void release();

 private:
  std::thread thread_;
};

}  // namespace cueloom
