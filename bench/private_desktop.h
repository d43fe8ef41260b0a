// What the start benchmark's children start in, as a user's program starts in a desktop session: the
// display they show their windows on, a private Xvfb that the benchmark starts itself with openbox on
// it, so that a child starts on the xcb platform under a window manager (offscreen only where there is
// no Xvfb or it does not come up, and the benchmark says which), and a session bus of their own. Every
// process started here is stopped by its own id at the end.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/random.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "services/helper_lookup.h"

extern char** environ;

namespace cueloom::bench {

// Starts the program with the arguments (the first one is its name), its standard output and error
// going nowhere and the write end of `announce` as its descriptor 3; the first line it writes there
// (within 20 s) is returned, empty when none came.
inline std::string spawnAnnouncing(std::vector<std::string> arguments, pid_t& child) {
  child = -1;
  int announce[2];
  if (::pipe2(announce, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, announce[1], 3);
  const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  posix_spawn_file_actions_adddup2(&actions, quiet, 1);
  posix_spawn_file_actions_adddup2(&actions, quiet, 2);
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const bool spawned = ::posix_spawn(&child, arguments[0].c_str(), &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  ::close(quiet);
  ::close(announce[1]);
  std::string announced;
  if (!spawned) child = -1;
  char buffer[256];
  pollfd readable{announce[0], POLLIN, 0};
  while (spawned && announced.find('\n') == std::string::npos && ::poll(&readable, 1, 20000) > 0) {
    const ssize_t length = ::read(announce[0], buffer, sizeof buffer);
    if (length <= 0) break;
    announced.append(buffer, static_cast<size_t>(length));
  }
  ::close(announce[0]);
  const size_t end = announced.find('\n');
  return end == std::string::npos ? std::string() : announced.substr(0, end);
}

inline void stopChild(pid_t& child) {
  if (child <= 0) return;
  ::kill(child, SIGTERM);
  ::waitpid(child, nullptr, 0);
  child = -1;
}

// A session bus of the children's own (DBUS_SESSION_BUS_ADDRESS), as a desktop session has; without
// dbus-daemon an address that refuses at once, so that no child launches a bus of its own.
class PrivateSessionBus {
 public:
  explicit PrivateSessionBus(const std::filesystem::path& folder) {
    const std::string daemon = LocalModels::onPath("dbus-daemon").string();
    std::string address;
    if (!daemon.empty())
      address = spawnAnnouncing({daemon, "--session", "--nofork", "--nopidfile", "--print-address=3"}, daemon_);
    if (address.empty()) {
      stopChild(daemon_);
      address = "unix:path=" + (folder / "no-session-bus").string();
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  }
  ~PrivateSessionBus() { stopChild(daemon_); }
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;
  bool running() const { return daemon_ > 0; }

 private:
  pid_t daemon_ = -1;
};

class PrivateDesktop {
 public:
  // Starts the session bus and, unless `offscreen`, Xvfb on a free display of its own; sets
  // DBUS_SESSION_BUS_ADDRESS, DISPLAY, XAUTHORITY and QT_QPA_PLATFORM (xcb, or offscreen when asked or
  // when no server came up) in this process's environment, which the children inherit.
  explicit PrivateDesktop(bool offscreen) : folder_(makeFolder()), bus_(folder_) {
    const std::string server = offscreen || folder_.empty() ? std::string() : LocalModels::onPath("Xvfb").string();
    if (!server.empty())
      for (int attempt = 0; attempt < 8 && display_.empty(); ++attempt) tryDisplay(server);
    ::setenv("QT_QPA_PLATFORM", display_.empty() ? "offscreen" : "xcb", 1);
    description_ = !display_.empty() ? "xcb on a private Xvfb " + display_
                   : offscreen       ? std::string("offscreen (asked)")
                                     : std::string("offscreen (no Xvfb)");
    if (!display_.empty()) description_ += startWindowManager() ? " with openbox" : " without a window manager";
    description_ += bus_.running() ? ", a session bus of its own" : ", no session bus";
  }
  ~PrivateDesktop() {
    stop();
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }
  PrivateDesktop(const PrivateDesktop&) = delete;
  PrivateDesktop& operator=(const PrivateDesktop&) = delete;

  // "xcb on a private Xvfb :N, a session bus of its own", "offscreen (no Xvfb), ..." and the like.
  const std::string& description() const { return description_; }

 private:
  static std::filesystem::path makeFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "cueloom-desktop-XXXXXX").string();
    return ::mkdtemp(pattern.data()) != nullptr ? std::filesystem::path(pattern) : std::filesystem::path();
  }

  // One entry of an authority file (FamilyWild: any address) for the display number, with the cookie.
  static void writeAuthority(const std::filesystem::path& file, const std::string& number, const std::string& cookie) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    const auto field = [&](const std::string& bytes) {
      out.put(static_cast<char>(bytes.size() >> 8)).put(static_cast<char>(bytes.size() & 0xff));
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    };
    out.put(static_cast<char>(0xff)).put(static_cast<char>(0xff));
    field("");
    field(number);
    field("MIT-MAGIC-COOKIE-1");
    field(cookie);
  }

  // A display number picked at random among many: another session's server may hold a number without
  // this one seeing its lock file (a private /tmp), so the number is taken only once a client with
  // this server's cookie has reached it. The server never resets, or a child connecting as the last
  // one leaves would be turned away.
  void tryDisplay(const std::string& server) {
    std::string cookie(16, '\0');
    if (::getrandom(cookie.data(), cookie.size(), 0) != static_cast<ssize_t>(cookie.size())) return;
    std::random_device random;
    const std::string number = std::to_string(1000 + random() % 30000);
    const std::filesystem::path authority = folder_ / "authority";
    writeAuthority(authority, number, cookie);

    const std::string announced = spawnAnnouncing({server, ":" + number, "-displayfd", "3", "-screen", "0", "1920x1200x24",
                                                   "-nolisten", "tcp", "-noreset", "-auth", authority.string()},
                                                  server_);
    ::setenv("XAUTHORITY", authority.c_str(), 1);
    const std::string name = ":" + number;
    if (!announced.empty()) {
      xcb_connection_t* connection = xcb_connect(name.c_str(), nullptr);
      const bool reached = xcb_connection_has_error(connection) == 0;
      xcb_disconnect(connection);
      if (reached) {
        display_ = name;
        ::setenv("DISPLAY", name.c_str(), 1);
        return;
      }
    }
    stop();
  }

  // A desktop has a window manager, which takes part in every window's mapping: openbox, with a home of
  // its own so that no user configuration reaches it. It manages the screen once the root window names
  // a window that names itself in turn and carries the manager's name; a window mapped after that is
  // managed. False (and no manager) when there is no openbox or it does not come up within 20 s.
  bool startWindowManager() {
    const std::string openbox = LocalModels::onPath("openbox").string();
    if (openbox.empty()) return false;
    const std::filesystem::path home = folder_ / "wm-home";
    std::filesystem::create_directories(home);
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
      const std::string_view entry(*variable);
      if (!entry.starts_with("HOME=") && !entry.starts_with("XDG_CONFIG_HOME=")) environment.emplace_back(entry);
    }
    environment.push_back("HOME=" + home.string());
    environment.push_back("XDG_CONFIG_HOME=" + home.string());
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> arguments{openbox, "--sm-disable"};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    posix_spawn_file_actions_adddup2(&actions, quiet, 1);
    posix_spawn_file_actions_adddup2(&actions, quiet, 2);
    const bool spawned = ::posix_spawn(&manager_, openbox.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(quiet);
    if (!spawned) {
      manager_ = -1;
      return false;
    }
    xcb_connection_t* connection = xcb_connect(display_.c_str(), nullptr);
    bool managed = false;
    if (xcb_connection_has_error(connection) == 0) {
      const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
      const xcb_atom_t check = atom(connection, "_NET_SUPPORTING_WM_CHECK");
      const xcb_atom_t name = atom(connection, "_NET_WM_NAME");
      for (int wait = 0; wait < 400 && !managed && ::waitpid(manager_, nullptr, WNOHANG) == 0; ++wait) {
        const std::optional<xcb_window_t> child = windowProperty(connection, root, check);
        managed = child && windowProperty(connection, *child, check) == child && hasProperty(connection, *child, name);
        if (!managed) ::usleep(50000);
      }
    }
    xcb_disconnect(connection);
    if (!managed) stopChild(manager_);
    return managed;
  }

  static xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
  }

  static std::optional<xcb_window_t> windowProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, XCB_ATOM_WINDOW, 0, 1), nullptr);
    std::optional<xcb_window_t> value;
    if (reply != nullptr && xcb_get_property_value_length(reply) == 4)
      value = *static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
    std::free(reply);
    return value;
  }

  static bool hasProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1), nullptr);
    const bool present = reply != nullptr && reply->type != XCB_ATOM_NONE;
    std::free(reply);
    return present;
  }

  void stop() {
    stopChild(manager_);
    stopChild(server_);
  }

  std::filesystem::path folder_;
  PrivateSessionBus bus_;
  std::string display_;
  std::string description_;
  pid_t server_ = -1;
  pid_t manager_ = -1;
};

}  // namespace cueloom::bench
