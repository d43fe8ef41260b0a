#include "services/local_ai_job.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <random>
#include <regex>
#include <thread>

#include "core/conversion_error.h"
#include "services/cancellation_error.h"
#include "services/support/test_ground.h"
#include "support/temporary_folder.h"

namespace cueloom {
namespace {

using namespace std::chrono_literals;
using testing_ground::entries;
using testing_ground::noChildLeft;
using testing_ground::probe;
using testing_ground::readFile;
using testing::TemporaryFolder;

// These texts are compared whole with what the job throws, so a change of wording there has to be
// made here too.
const std::string failed = "本地处理未完成。请确认文件可正常播放、模型完整，并重试。";
const std::string tooLarge = "处理结果过大，请将素材分段后再试。";

std::string nulJoined(const std::vector<std::string>& parts) {
  std::string text;
  // Adding the character '\0' appends a real NUL, where the literal "\0" would append nothing. The
  // parts "a" and "" give three bytes: a, NUL, NUL.
  for (const std::string& part : parts) text += part + '\0';
  return text;
}

// Waits until the probe has written its process id into `file`.
pid_t awaitPid(const std::filesystem::path& file) {
  // Gives up after about 5 s (1000 waits of 5 ms). The writers rename a finished file into place,
  // so a file that exists already holds the whole number. If the text read has no number,
  // std::stol throws.
  for (int i = 0; i < 1000 && !std::filesystem::exists(file); ++i) std::this_thread::sleep_for(5ms);
  return static_cast<pid_t>(std::stol(readFile(file)));
}

bool processGone(pid_t pid) {
  // Signal 0 delivers nothing and only tests whether the process exists. A zombie still exists, so
  // for a child of ours true means that it has been reaped as well.
  return ::kill(pid, 0) == -1 && errno == ESRCH;
}

// A process that is not our child has ended: it is gone, or a zombie left for its new parent to reap.
// Waits up to two seconds for it.
bool processEnded(pid_t pid) {
  for (int i = 0; i < 400; ++i) {
    if (processGone(pid)) return true;
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    // The line reads like "42 (sleep) Z 1". The name may itself contain spaces or brackets, so the
    // state is looked for after the last bracket.
    const size_t state = stat.rfind(')');
    if (state != std::string::npos && stat.compare(state, 3, ") Z") == 0) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

class CountingRequest : public CancellableRequest {
 public:
  void cancel() override { ++cancels; }
  std::atomic<int> cancels = 0;
};

class LocalAIJobTest : public ::testing::Test {
 protected:
  // Runs after the test body's local jobs and processes are destroyed, so whatever their
  // destructors clean up is already done.
  void TearDown() override { EXPECT_TRUE(noChildLeft()) << "a helper was left running or unreaped"; }

  std::string run(LocalAIJob& job, const std::vector<std::string>& arguments) {
    return job.run(probe(), arguments, folder_.path());
  }
  // Gives "no error" when the run succeeds, so a comparison with an expected message then fails
  // readably. Exceptions of unrelated types escape and fail the test.
  std::string failureOf(LocalAIJob& job, const std::vector<std::string>& arguments) {
    try {
      run(job, arguments);
    } catch (const ConversionError& e) {
      return e.message();
    }
    return "no error";
  }

  // Shared by all runs within one test, so cases in a loop need pid files with different names; an
  // old file would end the wait too early.
  TemporaryFolder folder_;
};

TEST_F(LocalAIJobTest, ArgumentsReachTheHelperUnchangedWithoutAShell) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"plain"},
      {"with space", "", "quote\"d", "'single'", "back\\slash"},
      {"$HOME", "`id`", "a;b|c&&d", "*", "~", "$(echo x)", "> out"},
      {"中文参数", "-l", "zh", "line\nbreak"},
  };
  for (const auto& arguments : cases) {
    LocalAIJob job;
    // The probe takes "print" as its command and does not write it back, so the expected text is
    // built from the other arguments alone.
    std::vector<std::string> command = {"print"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    EXPECT_EQ(run(job, command), nulJoined(arguments));
  }
}

TEST_F(LocalAIJobTest, ReturnsStandardOutputUpTo32MiB) {
  const struct {
    // The limit is inclusive: 32 * 1024 * 1024 = 33,554,432 bytes are returned, and one byte more
    // is refused.
    int64_t size;
    bool refused;
  } cases[] = {{0, false}, {1, false}, {1'000'000, false}, {33'554'432, false}, {33'554'433, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    LocalAIJob job;
    if (c.refused) {
      EXPECT_EQ(failureOf(job, {"write", std::to_string(c.size)}), tooLarge);
    } else {
      const std::string output = run(job, {"write", std::to_string(c.size)});
      EXPECT_EQ(static_cast<int64_t>(output.size()), c.size);
      EXPECT_EQ(output.find_first_not_of('x'), std::string::npos);
    }
  }
}

TEST_F(LocalAIJobTest, AFailingHelperGetsTheFixedMessageNeverItsOwnText) {
  const std::vector<std::vector<std::string>> cases = {
      {"complain", "disk exploded", "1"},
      {"complain", "", "3"},
      {"complain", "", "255"},
      {"signal"},
      {"no-such-command"},
  };
  for (const auto& arguments : cases) {
    SCOPED_TRACE(arguments.front());
    LocalAIJob job;
    // A non-zero exit, death by a signal and the probe's status 64 for an unknown command all lead
    // to the same message.
    EXPECT_EQ(failureOf(job, arguments), failed);
    EXPECT_FALSE(job.isCancelled());
  }
}

// A helper that cannot run at all is the engine's fault, not the media's or the model's: the exit
// statuses a program that cannot start ends with (126, 127), and an exec that fails outright.
TEST_F(LocalAIJobTest, AHelperThatCannotStartIsReportedAsTheIncompleteEngine) {
  const auto unstartable = [](const std::string& name) {
    return "本地引擎不完整，请重新安装织言台。（" + name + " 无法启动）";
  };
  for (const char* status : {"126", "127"}) {
    LocalAIJob job;
    EXPECT_EQ(failureOf(job, {"complain", "error while loading shared libraries", status}),
              unstartable("probe-helper"));
  }
  const auto script = [&](const std::string& name, const std::string& text) {
    const auto path = folder_ / name;
    std::ofstream(path) << text;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
  };
  struct Case {
    std::string name, text;
  };
  for (const Case& c : {Case{"wrapper", "#!/bin/sh\nexec /nonexistent/whisper-cli \"$@\"\n"},  // 127 from sh
                        Case{"loader", "#!/nonexistent/interpreter\n"},                       // exec: ENOENT
                        Case{"garbage", "\x7f" "ELF but not really"}}) {                          // exec: ENOEXEC
    SCOPED_TRACE(c.name);
    LocalAIJob job;
    const auto helper = script(c.name, c.text);
    try {
      job.run(helper, {}, folder_.path());
      ADD_FAILURE() << "ran";
    } catch (const ConversionError& e) {
      EXPECT_EQ(e.message(), unstartable(c.name));
    }
  }
}

TEST_F(LocalAIJobTest, CapturesGoToUuidNamedFilesInTheFolderAndStay) {
  LocalAIJob job;
  // With exit status 0, text on standard error is neither a failure nor part of the returned
  // output.
  EXPECT_EQ(run(job, {"complain", "warning text", "0"}), "");
  const auto files = entries(folder_.path());
  ASSERT_EQ(files.size(), 2u);
  // The pattern is a version 4 UUID in capitals: the third group starts with 4, the fourth with 8,
  // 9, A or B.
  const std::regex uuid("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\.(out|log)");
  std::string out, log;
  for (const auto& file : files) {
    EXPECT_TRUE(std::regex_match(file.filename().string(), uuid)) << file;
    (file.extension() == ".out" ? out : log) = readFile(file);
  }
  EXPECT_EQ(out, "");
  EXPECT_EQ(log, "warning text");
}

TEST_F(LocalAIJobTest, TheHelperInheritsTheEnvironmentAndNoOtherDescriptor) {
  ::setenv("CUELOOM_PROBE_VALUE", "值 with space", 1);
  LocalAIJob job;
  EXPECT_EQ(run(job, {"environment", "CUELOOM_PROBE_VALUE"}), "值 with space");
  ::unsetenv("CUELOOM_PROBE_VALUE");

  const int leaked = ::open("/dev/null", O_RDONLY);  // deliberately not close-on-exec
  // A lower number would be one of the standard streams and could not show a leak.
  ASSERT_GE(leaked, 3);
  const std::string descriptors = run(job, {"descriptors"});
  ::close(leaked);
  std::set<std::string> open;
  for (size_t at = 0, end; (end = descriptors.find('\n', at)) != std::string::npos; at = end + 1)
    open.insert(descriptors.substr(at, end - at));
  open.erase("0");  // standard input is inherited as it is, open or not
  // The probe leaves out the descriptor it lists the directory with, so the output and error
  // streams are all that may remain.
  EXPECT_EQ(open, (std::set<std::string>{"1", "2"}));
}

TEST_F(LocalAIJobTest, AFloodingHelperIsStoppedAndRefused) {
  LocalAIJob job;
  // The probe writes until a write fails, so this run depends on the job to end it.
  EXPECT_EQ(failureOf(job, {"flood"}), tooLarge);
}

TEST_F(LocalAIJobTest, ACancelledJobStartsNoHelper) {
  LocalAIJob job;
  job.cancel();
  // The probe would create "ran" as its first act, so its absence shows that the program was not
  // started.
  EXPECT_THROW(run(job, {"touch", (folder_ / "ran").string()}), CancellationError);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "ran"));
  const auto files = entries(folder_.path());
  ASSERT_EQ(files.size(), 2u);  // both capture files were made, and are empty
  for (const auto& file : files) EXPECT_EQ(std::filesystem::file_size(file), 0u) << file;
}

TEST_F(LocalAIJobTest, CancelEndsARunningHelper) {
  const struct {
    const char* name;
    bool stubborn;
  } cases[] = {{"honours SIGTERM", false}, {"ignores SIGTERM", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LocalAIJob job;
    const auto pidFile = folder_ / (std::string("pid-") + (c.stubborn ? "stubborn" : "plain"));
    // An exception that leaves a thread's function terminates the program, so it is carried out in
    // this pointer and read only after the join.
    std::exception_ptr outcome;
    std::thread worker([&] {
      try {
        std::vector<std::string> arguments = {"hold", pidFile.string()};
        if (c.stubborn) arguments.push_back("stubborn");
        run(job, arguments);
      } catch (...) {
        outcome = std::current_exception();
      }
    });
    // Cancelling earlier could stop the job before the launch, which is another path. The stubborn
    // probe ignores SIGTERM before it writes the file, so the grace is really put to the test.
    const pid_t pid = awaitPid(pidFile);
    const auto cancelled = std::chrono::steady_clock::now();
    job.cancel();
    worker.join();
    const auto took = std::chrono::steady_clock::now() - cancelled;

    ASSERT_TRUE(outcome);
    EXPECT_THROW(std::rethrow_exception(outcome), CancellationError);  // not the exit-status message
    // There is no waiting here: the helper must already be reaped when run() gives up.
    EXPECT_TRUE(processGone(pid));
    EXPECT_TRUE(job.isCancelled());
    if (c.stubborn) {
      EXPECT_GE(took, 1900ms) << "SIGKILL came before the grace was over";
      // The kill follows the grace; the slack is for a loaded machine's scheduling, not the runner's.
      EXPECT_LE(took, 4000ms);
    } else {
      EXPECT_LT(took, 1000ms);
    }
  }
}

// A wrapper script that starts a long child of its own, then waits for it or ends at once.
TEST_F(LocalAIJobTest, WhatAHelperStartsEndsWithIt) {
  for (const bool waits : {true, false}) {
    SCOPED_TRACE(waits ? "cancelled while it waits" : "ends normally");
    const auto pidFile = folder_ / (waits ? "pid-waits" : "pid-ends");
    const auto script = folder_ / (waits ? "wrapper-waits" : "wrapper-ends");
    {
      std::ofstream out(script);
      // The shell's $! is the pid of the background sleep, and the mv makes it appear whole.
      out << "#!/bin/sh\nsleep 300 &\necho $! > '" << pidFile.string() << ".part'\nmv '" << pidFile.string()
          << ".part' '" << pidFile.string() << "'\n"
          << (waits ? "wait\n" : "exit 0\n");
    }
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    LocalAIJob job;
    std::exception_ptr outcome;
    std::thread worker([&] {
      try {
        job.run(script, {}, folder_.path());
      } catch (...) {
        outcome = std::current_exception();
      }
    });
    const pid_t sleeper = awaitPid(pidFile);
    if (waits) job.cancel();
    worker.join();
    if (waits) {
      ASSERT_TRUE(outcome);
      EXPECT_THROW(std::rethrow_exception(outcome), CancellationError);
    } else {
      // The script that exits at once counts as a success, although its sleep would go on for 300
      // s.
      EXPECT_FALSE(outcome);
    }
    // The sleep is a grandchild, which this process cannot reap, so a zombie has to count as
    // ended.
    EXPECT_TRUE(processEnded(sleeper)) << "the helper's own child outlived it";
    // Keeps a failed test from leaving the sleep behind.
    if (!processEnded(sleeper)) ::kill(sleeper, SIGKILL);
  }
}

// A cancel's SIGTERM reaches the helper's whole process group, so what the helper started hears it
// too and can end in good order. The stand-in ignores SIGTERM itself and waits for its child, which
// notes the signal and ends: the run ends as soon as the child has heard it, within the grace.
TEST_F(LocalAIJobTest, ACancelReachesWhatTheHelperStarted) {
  const auto heard = folder_ / "heard";
  const auto pidFile = folder_ / "pid-child";
  const auto script = folder_ / "wrapper-deaf";
  // wrapper-deaf HEARD PIDFILE: the child is started before the wrapper ignores SIGTERM, so it keeps
  // the default; the wrapper names the child only once the child's trap is in place.
  std::ofstream(script) << R"(#!/bin/sh
sh -c 'trap "echo term > \"$0\"; exit 0" TERM; : > "$0.ready"; while :; do sleep 1; done' "$1" &
trap '' TERM
while [ ! -e "$1.ready" ]; do sleep 0.01; done
echo $! > "$2.part" && mv "$2.part" "$2"
wait
)";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  LocalAIJob job;
  std::exception_ptr outcome;
  std::thread worker([&] {
    try {
      job.run(script, {heard.string(), pidFile.string()}, folder_.path());
    } catch (...) {
      outcome = std::current_exception();
    }
  });
  const pid_t child = awaitPid(pidFile);
  job.cancel();
  worker.join();
  ASSERT_TRUE(outcome);
  EXPECT_THROW(std::rethrow_exception(outcome), CancellationError);
  EXPECT_EQ(readFile(heard), "term\n") << "the helper's child never heard SIGTERM";
  EXPECT_TRUE(processEnded(child));
  if (!processEnded(child)) ::kill(child, SIGKILL);
}

// A helper starts with no signal blocked or ignored, whatever the thread that starts it has: a
// cancel ends it at once, not after the grace.
TEST_F(LocalAIJobTest, AHelperHearsSIGTERMWhateverItsStarterBlocksOrIgnores) {
  for (const bool blocked : {true, false}) {
    SCOPED_TRACE(blocked ? "SIGTERM blocked" : "SIGTERM ignored");
    const auto pidFile = folder_ / (blocked ? "pid-blocked" : "pid-ignored");
    LocalAIJob job;
    struct sigaction previous {};
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    // How a signal is handled belongs to the whole process, so it is set before the worker starts
    // and put back after the join. The signal mask belongs to one thread, so the worker blocks
    // SIGTERM itself. Both would pass to a child through fork and exec.
    if (!blocked) ::sigaction(SIGTERM, &ignore, &previous);
    std::exception_ptr outcome;
    std::thread worker([&] {
      sigset_t set;
      sigemptyset(&set);
      sigaddset(&set, SIGTERM);
      if (blocked) ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
      try {
        run(job, {"hold", pidFile.string()});
      } catch (...) {
        outcome = std::current_exception();
      }
    });
    awaitPid(pidFile);
    const auto cancelled = std::chrono::steady_clock::now();
    job.cancel();
    worker.join();
    const auto took = std::chrono::steady_clock::now() - cancelled;
    if (!blocked) ::sigaction(SIGTERM, &previous, nullptr);
    ASSERT_TRUE(outcome);
    EXPECT_THROW(std::rethrow_exception(outcome), CancellationError);
    EXPECT_LT(took, 1000ms) << "the helper did not hear SIGTERM";
  }
}

TEST_F(LocalAIJobTest, CancelTwiceAndStopWithoutAProcessChangeNothing) {
  LocalAIJob job;
  EXPECT_NO_THROW(job.stop());
  // Stopping is not cancelling: check() throws only after cancel().
  EXPECT_NO_THROW(job.check());
  job.cancel();
  job.cancel();
  EXPECT_NO_THROW(job.stop());
  EXPECT_TRUE(job.isCancelled());
  EXPECT_THROW(job.check(), CancellationError);
}

TEST_F(LocalAIJobTest, RegisteredRequestsAreCancelledWithTheJob) {
  {
    LocalAIJob job;
    auto request = std::make_shared<CountingRequest>();
    job.setRequest(request);
    job.cancel();
    job.cancel();
    EXPECT_EQ(request->cancels, 2);  // cancelling a finished transfer has no effect; it is allowed
  }
  {
    LocalAIJob job;
    job.cancel();
    auto late = std::make_shared<CountingRequest>();
    job.setRequest(late);
    EXPECT_EQ(late->cancels, 1) << "a transfer registered after the cancel must not run on";
  }
  {
    LocalAIJob job;
    auto first = std::make_shared<CountingRequest>(), second = std::make_shared<CountingRequest>();
    job.setRequest(first);
    // The second request takes the place of the first; the job holds one at a time.
    job.setRequest(second);
    {
      auto scoped = std::make_shared<CountingRequest>();
      ScopedRequest registration(job, scoped);
      EXPECT_EQ(scoped->cancels, 0);
    }
    job.cancel();
    EXPECT_EQ(first->cancels, 0);
    EXPECT_EQ(second->cancels, 0);  // the scoped registration unregistered everything on its way out
  }
}

TEST_F(LocalAIJobTest, LaunchAndStopAServerLikeHelper) {
  LocalAIJob job;
  const auto pidFile = folder_ / "pid";
  auto process = std::make_shared<HelperProcess>(probe(), std::vector<std::string>{"hold", pidFile.string()});
  // Unlike run(), launch() returns while the helper is still running, so no worker thread is
  // needed.
  job.launch(process);
  const pid_t pid = awaitPid(pidFile);
  EXPECT_TRUE(process->isRunning());
  job.stop();
  EXPECT_FALSE(process->isRunning());
  EXPECT_TRUE(processGone(pid));
  // Once a child is reaped, the system may give its pid to an unrelated process.
  EXPECT_FALSE(process->signal(SIGTERM)) << "a reaped child must never be signalled";
  EXPECT_NO_THROW(job.stop());
}

TEST_F(LocalAIJobTest, LaunchFailuresRegisterNothing) {
  {
    LocalAIJob job;
    auto missing = std::make_shared<HelperProcess>(folder_ / "missing", std::vector<std::string>{});
    try {
      job.launch(missing);
      ADD_FAILURE() << "started a missing program";
    } catch (const ConversionError& e) {
      EXPECT_EQ(e.message(), "本地引擎不完整，请重新安装织言台。（missing 无法启动）");
    }
    EXPECT_FALSE(missing->isStarted());
    EXPECT_FALSE(job.isCancelled());
    EXPECT_NO_THROW(job.stop());
  }
  {
    LocalAIJob job;
    job.cancel();
    auto process = std::make_shared<HelperProcess>(probe(), std::vector<std::string>{"write", "1"});
    EXPECT_THROW(job.launch(process), CancellationError);
    EXPECT_FALSE(process->isStarted());
  }
  {
    LocalAIJob job;
    EXPECT_THROW(job.run(probe(), {"write", "1"}, folder_ / "no-such-folder"),
                 std::filesystem::filesystem_error);
  }
}

TEST_F(LocalAIJobTest, ADroppedProcessIsKilledAndReaped) {
  const auto pidFile = folder_ / "pid";
  pid_t pid;
  {
    // No job is involved: leaving the block destroys the process object, which must end a helper
    // that ignores SIGTERM.
    HelperProcess process(probe(), {"hold", pidFile.string(), "stubborn"});
    process.start();
    pid = awaitPid(pidFile);
  }
  EXPECT_TRUE(processGone(pid));
}

// Cancels from another thread at arbitrary moments of the run: before the launch, while starting,
// while running, after the exit. Every run must end with its output or the cancellation error, and
// no child may be left behind.
TEST_F(LocalAIJobTest, CancelsRacingTheRunLeaveNoChildBehind) {
  // The fixed seed repeats the same 40 delays of 0 to 3 ms on every run, though thread timing
  // still varies.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> delay(0, 3000);
  for (int i = 0; i < 40; ++i) {
    LocalAIJob job;
    // The delay is drawn here on the test thread, so the generator is not shared between threads.
    std::thread canceller([&, wait = delay(random)] {
      std::this_thread::sleep_for(std::chrono::microseconds(wait));
      job.cancel();
    });
    try {
      EXPECT_EQ(run(job, {"print", "done"}), nulJoined({"done"}));
    } catch (const CancellationError&) {
      EXPECT_TRUE(job.isCancelled());
    }
    // The thread holds a reference to the job, so it must finish before the job is destroyed at
    // the end of the round.
    canceller.join();
    EXPECT_TRUE(noChildLeft());
  }
}

}  // namespace
}  // namespace cueloom
