// A helper program whose behaviour the tests choose through its arguments, to exercise the runner:
//   print ARG...        writes every argument followed by a NUL byte to standard output
//   write N             writes N bytes to standard output
//   flood               writes to standard output until it is stopped
//   complain TEXT CODE  writes TEXT to standard error and exits with CODE
//   signal              ends itself with SIGTERM
//   hold FILE [stubborn]  writes its process id to FILE and waits to be signalled; "stubborn"
//                       ignores SIGTERM
//   descriptors         writes the numbers of its open descriptors, one a line
//   environment NAME    writes the value of the environment variable NAME
//   touch FILE          creates FILE
#include <dirent.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

int usage() {
  std::fputs("probe-helper: unknown command\n", stderr);
  return 64;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string command = argv[1];
  if (command == "print") {
    for (int i = 2; i < argc; ++i) writeAll(1, argv[i], std::strlen(argv[i]) + 1);
    return 0;
  }
  if (command == "write" && argc == 3) {
    long long left = std::atoll(argv[2]);
    static char block[1 << 16];
    std::memset(block, 'x', sizeof block);
    while (left > 0) {
      const size_t n = left < static_cast<long long>(sizeof block) ? static_cast<size_t>(left) : sizeof block;
      if (!writeAll(1, block, n)) return 1;
      left -= static_cast<long long>(n);
    }
    return 0;
  }
  if (command == "flood") {
    static char block[1 << 16];
    std::memset(block, 'y', sizeof block);
    while (writeAll(1, block, sizeof block)) {
    }
    return 1;
  }
  if (command == "complain" && argc == 4) {
    std::fputs(argv[2], stderr);
    return std::atoi(argv[3]);
  }
  if (command == "signal") {
    std::signal(SIGTERM, SIG_DFL);
    std::raise(SIGTERM);
    return 0;
  }
  if (command == "hold" && (argc == 3 || argc == 4)) {
    if (argc == 4 && std::string(argv[3]) == "stubborn") std::signal(SIGTERM, SIG_IGN);
    const std::string file = argv[2];
    {
      std::ofstream out(file + ".part");
      out << ::getpid() << '\n';
    }
    std::rename((file + ".part").c_str(), file.c_str());  // the test sees the whole id or nothing
    for (;;) ::pause();
  }
  if (command == "descriptors") {
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr) return 1;
    const int own = ::dirfd(dir);
    std::string list;
    while (dirent* entry = ::readdir(dir)) {
      if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == own) continue;
      list += entry->d_name;
      list += '\n';
    }
    ::closedir(dir);
    writeAll(1, list.data(), list.size());
    return 0;
  }
  if (command == "environment" && argc == 3) {
    const char* value = std::getenv(argv[2]);
    if (value != nullptr) writeAll(1, value, std::strlen(value));
    return 0;
  }
  if (command == "touch" && argc == 3) {
    std::ofstream out(argv[2]);
    return out ? 0 : 1;
  }
  return usage();
}
