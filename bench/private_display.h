// The display the start benchmark's children show their windows on: a private Xvfb that the benchmark
// starts itself, so that a child starts on the xcb platform as a user's program does; offscreen only
// where there is no Xvfb (or it does not come up), and the benchmark says which.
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

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace cueloom::bench {

class PrivateDisplay {
 public:
  // Starts Xvfb on a free display of its own; sets DISPLAY, XAUTHORITY and QT_QPA_PLATFORM (xcb, or
  // offscreen when no server came up) in this process's environment, which the children inherit.
  PrivateDisplay() {
    std::string pattern = (std::filesystem::temp_directory_path() / "cueloom-display-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) {
      folder_ = pattern;
      const std::string server = findProgram("Xvfb");
      if (!server.empty())
        for (int attempt = 0; attempt < 8 && display_.empty(); ++attempt) tryDisplay(server);
    }
    ::setenv("QT_QPA_PLATFORM", display_.empty() ? "offscreen" : "xcb", 1);
  }
  ~PrivateDisplay() {
    stop();
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;

  // "xcb on a private Xvfb :N" or "offscreen (no Xvfb)".
  std::string description() const {
    return display_.empty() ? "offscreen (no Xvfb)" : "xcb on a private Xvfb " + display_;
  }

 private:
  static std::string findProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    size_t begin = 0;
    while (begin <= folders.size()) {
      const size_t end = std::min(folders.find(':', begin), folders.size());
      const std::filesystem::path candidate = std::filesystem::path(folders.substr(begin, end - begin)) / name;
      if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
      begin = end + 1;
    }
    return {};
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

    int announce[2];
    if (::pipe2(announce, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, announce[1], 3);
    const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    posix_spawn_file_actions_adddup2(&actions, quiet, 1);
    posix_spawn_file_actions_adddup2(&actions, quiet, 2);
    std::vector<std::string> arguments{server, ":" + number, "-displayfd", "3", "-screen", "0", "1920x1200x24",
                                       "-nolisten", "tcp", "-noreset", "-auth", authority.string()};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const bool spawned = ::posix_spawn(&server_, server.c_str(), &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(quiet);
    ::close(announce[1]);
    if (!spawned) {
      ::close(announce[0]);
      server_ = -1;
      return;
    }
    // The server writes its number once it listens; it ends at once when the number is taken. A
    // server that says nothing for 20 s is given up.
    std::string announced;
    char buffer[32];
    pollfd readable{announce[0], POLLIN, 0};
    while (announced.find('\n') == std::string::npos && ::poll(&readable, 1, 20000) > 0) {
      const ssize_t length = ::read(announce[0], buffer, sizeof buffer);
      if (length <= 0) break;
      announced.append(buffer, static_cast<size_t>(length));
    }
    ::close(announce[0]);
    ::setenv("XAUTHORITY", authority.c_str(), 1);
    const std::string name = ":" + number;
    if (announced.find('\n') != std::string::npos) {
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

  void stop() {
    if (server_ <= 0) return;
    ::kill(server_, SIGTERM);
    ::waitpid(server_, nullptr, 0);
    server_ = -1;
  }

  std::filesystem::path folder_;
  std::string display_;
  pid_t server_ = -1;
};

}  // namespace cueloom::bench
