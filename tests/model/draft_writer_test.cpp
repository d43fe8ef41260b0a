#include "model/draft_writer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "core/loom_session.h"
#include "support/gate.h"
#include "support/model_ground.h"
#include "support/temporary_folder.h"

namespace cueloom {
namespace {

using testing::Gate;
using testing::readFile;
using testing::TemporaryFolder;

LoomSession stateFrom(std::string source) {
  LoomSession state;
  state.items = {{1, 0, 1000, "第一句"}};
  state.source = std::move(source);
  return state;
}

// A background write that is still encoding an older state when the state at quit is written: the
// older state is encoded to the end, but it never replaces the newer one on disk.
TEST(DraftWriter, AnOlderStateNeverReplacesANewerOneWrittenMeanwhile) {
  TemporaryFolder folder;
  const std::filesystem::path file = folder / "Cueloom" / "Draft.json";
  Gate older;
  std::atomic<int> failures = 0;
  const auto giveUp = [start = std::chrono::steady_clock::now()] {
    return std::chrono::steady_clock::now() - start > std::chrono::seconds(20);
  };
  DraftWriter writer(
      file, [&](std::string) { ++failures; },
      [&](const LoomSession& state) {
        if (state.source == "older") {
          older.arrive();
          older.pass(giveUp);
        }
        return state.encoded();
      });

  writer.submit(stateFrom("older"));
  ASSERT_TRUE(testing::waitUntil([&] { return older.arrived(); })) << "the background write never began";
  EXPECT_EQ(writer.writeNow(stateFrom("newer")), std::nullopt);
  EXPECT_EQ(LoomSession::decode(readFile(file)).source, "newer")
      << "the write at quit waited for the background one";
  older.open();
  writer.waitUntilIdle();
  EXPECT_EQ(LoomSession::decode(readFile(file)).source, "newer") << "the older state replaced the newer one";
  EXPECT_EQ(failures, 0);

  // The next state handed over is newer again and is written.
  writer.submit(stateFrom("newest"));
  writer.waitUntilIdle();
  EXPECT_EQ(LoomSession::decode(readFile(file)).source, "newest");
}

}  // namespace
}  // namespace cueloom
