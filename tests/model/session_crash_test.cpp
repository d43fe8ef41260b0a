// A program killed while it saves must leave every file it writes either as it was or as the complete
// new record. The test runs itself as a child process that saves the draft and the session file in a
// loop, kills it at random moments, and reads what is left each time. Under the sanitizers on a loaded
// machine the rounds can take minutes.
// test-timeout: 600
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/atomic_file.h"
#include "core/loom_session.h"
#include "core/number_text.h"
#include "model/loom_model.h"
#include "support/exchange_ground.h"

extern char** environ;

namespace cueloom {
namespace {

namespace fs = std::filesystem;
using testing::ExchangeGround;
using testing::finishTurn;
using testing::readFile;
using testing::TemporaryFolder;

constexpr char kFolderVariable[] = "CUELOOM_SAVE_LOOP_FOLDER";
constexpr int kReadyDescriptor = 3;
constexpr int kKills = 200;

// The cues of one generation: their number and texts depend on it, so a record mixing two
// generations, or one cut short, cannot pass for a complete one.
std::vector<Subtitle> generationItems(int64_t generation) {
  std::vector<Subtitle> items;
  const int64_t count = 300 + generation % 97;
  const std::string text = "第 " + number::integer(generation) + " 轮：这是一句用来把文件写得足够长的字幕";
  for (int64_t i = 1; i <= count; ++i) items.push_back({i, i * 1000, i * 1000 + 800, text});
  return items;
}

// The generation of a complete record; nothing when the record is not one generation's whole set.
std::optional<int64_t> generationOf(const LoomSession& session) {
  if (session.items.empty()) return std::nullopt;
  const std::string& text = session.items.front().text;
  const size_t end = text.find(" 轮");
  if (!text.starts_with("第 ") || end == std::string::npos) return std::nullopt;
  const std::optional<int64_t> generation = number::parseInteger(text.substr(4, end - 4));
  if (!generation || session.items != generationItems(*generation)) return std::nullopt;
  return generation;
}

fs::path sessionFileIn(const fs::path& folder) {
  return folder / "Sessions" / "6F9619FF-8B86-4011-B42D-00C04FC964FF.json";
}

// The child: opens the session by its link, then saves a new generation as fast as it can.
TEST(SaveLoopChild, SavesUntilKilled) {
  const char* folder = std::getenv(kFolderVariable);
  if (folder == nullptr) GTEST_SKIP() << "runs only as the child of the crash test";
  ExchangeGround ground{fs::path(folder)};
  LoomModel& model = ground.start();
  model.receiveURL(LoomSession::launchURL(sessionFileIn(folder)));
  LoomSession current;
  current.items = model.items();
  int64_t generation = generationOf(current).value_or(0);
  bool announced = false;
  for (;;) {
    model.setItems(generationItems(++generation));
    model.saveDraft();
    finishTurn();  // the queued save: the draft and the session file in the background
    if (!announced) {
      announced = ::write(kReadyDescriptor, "r", 1) == 1;
      ::close(kReadyDescriptor);
    }
  }
}

// The child is this very program. It is started through /proc/self/exe, which names the running image
// even after its file has been replaced (a rebuild while the test runs), where its path would name
// the new file or nothing. Returns the child's id, or -1 with `error` set.
pid_t spawnChild(const fs::path& folder, int readyWrite, int& error) {
  std::vector<std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    if (!text.starts_with("TMPDIR=") && !text.starts_with(kFolderVariable)) variables.emplace_back(text);
  }
  variables.push_back(std::string(kFolderVariable) + "=" + folder.string());
  variables.push_back("TMPDIR=" + (folder / "tmp").string());  // the child's own throw-away home goes here
  std::vector<char*> envp;
  for (std::string& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);

  std::string program = "/proc/self/exe";
  std::string filter = "--gtest_filter=SaveLoopChild.SavesUntilKilled";
  char* argv[] = {program.data(), filter.data(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, readyWrite, kReadyDescriptor);
  const std::string log = (folder / "child.log").string();
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = -1;
  error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return error == 0 ? pid : -1;
}

TEST(SessionCrash, AKilledSaverLeavesOnlyCompleteRecords) {
  TemporaryFolder temporary;
  const fs::path folder = temporary.path();
  fs::create_directories(folder / "Sessions");
  fs::create_directories(folder / "tmp");
  LoomSession start;
  start.items = generationItems(0);
  writeFileAtomically(sessionFileIn(folder), start.encoded());

  std::mt19937 random(20261219);
  std::uniform_int_distribution<int> delay(0, 15000);  // microseconds after the loop has begun
  int64_t lastSession = 0;
  int kills = 0;
  for (int round = 0; round < kKills; ++round) {
    int ready[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    int spawnError = 0;
    const pid_t child = spawnChild(folder, ready[1], spawnError);
    ::close(ready[1]);
    ASSERT_GT(child, 0) << "round " << round
                        << ": the child could not be started: " << std::strerror(spawnError);
    pollfd waiting{ready[0], POLLIN, 0};
    const bool running = ::poll(&waiting, 1, 120'000) == 1 && (waiting.revents & POLLIN) != 0;
    ::close(ready[0]);
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(running) << "round " << round << ": the child never began to save\n"
                         << readFile(folder / "child.log");
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "round " << round << ": status " << status << "\n"
        << readFile(folder / "child.log");
    ++kills;

    const std::optional<int64_t> session = generationOf(LoomSession::decode(readFile(sessionFileIn(folder))));
    const std::optional<int64_t> draft =
        generationOf(LoomSession::decode(readFile(folder / "Cueloom" / "Draft.json")));
    ASSERT_TRUE(session) << "round " << round << ": the session file holds no complete record";
    ASSERT_TRUE(draft) << "round " << round << ": the draft holds no complete record";
    EXPECT_GE(*session, lastSession) << "round " << round << ": the session file went back";
    // Each generation's draft is written before its session write-back is handed to the session's
    // own thread, so the session file never holds a later generation than the draft.
    EXPECT_GE(*draft, *session) << "round " << round;
    lastSession = *session;
  }
  EXPECT_GT(lastSession, 0) << "the children never got a save through";
  // A kill during a write leaves that write's hidden temporary file beside the target; never read.
  size_t leftovers = 0;
  for (const fs::path& place : {folder / "Sessions", folder / "Cueloom"})
    for (const auto& entry : fs::directory_iterator(place))
      leftovers += entry.path().filename().string().starts_with(".") ? 1 : 0;
  std::cout << "killed " << kills << " savers; last saved generation " << lastSession << "; " << leftovers
            << " temporary files left by interrupted writes\n";
}

}  // namespace
}  // namespace cueloom
