// The undo slot's generation: every assignment of the slot counts, so an action that kept cues for
// undo can tell whether its undo would still put back those cues; edits of the cues alone do not count.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <filesystem>
#include <string>

#include "core/atomic_file.h"
#include "core/loom_session.h"
#include "core/uuid.h"
#include "model/loom_model.h"
#include "support/exchange_ground.h"
#include "support/model_ground.h"

namespace cueloom {
namespace {

using testing::settle;

TEST(UndoGeneration, EveryActionThatFillsOrEmptiesTheSlotCountsAndCueEditsDoNot) {
  testing::ModelGround ground;
  LoomModel& model = ground.start();
  model.setItems({{1, 0, 1000, "嗯今天好"}, {2, 1000, 2000, "明天好"}});

  uint64_t generation = model.undoGeneration();
  model.setItemText(0, "嗯今天真好");
  model.setMessage("别的");
  model.setSource("a.srt");
  EXPECT_EQ(model.undoGeneration(), generation) << "edits of the cues leave the slot as it is";

  ASSERT_EQ(model.replaceKeywords("好", "棒"), 2);
  EXPECT_GT(model.undoGeneration(), generation);
  generation = model.undoGeneration();
  EXPECT_EQ(model.replaceKeywords("不存在", "x"), 0);
  EXPECT_EQ(model.undoGeneration(), generation) << "a replacement that changes nothing keeps the slot";

  model.clean();
  EXPECT_GT(model.undoGeneration(), generation) << "a cleanup refills the slot";
  generation = model.undoGeneration();
  model.undoCleanup();
  EXPECT_GT(model.undoGeneration(), generation) << "an undo empties it";
  generation = model.undoGeneration();
  model.undoCleanup();
  EXPECT_EQ(model.undoGeneration(), generation) << "an undo of nothing changes nothing";
}

TEST(UndoGeneration, ASessionRecordPolledAfterAReplacementReplacesTheSlot) {
  testing::ExchangeGround ground;
  LoomModel& model = ground.start();
  const std::filesystem::path file = ground.sessionFolder() / (Uuid::random().string() + ".json");
  LoomSession first;
  first.source = "a.srt";
  first.items = {{1, 0, 1000, "旧的关键词"}};
  testing::writeFile(file, first.encoded());
  model.receiveURL(LoomSession::launchURL(file));
  settle(model);

  ASSERT_EQ(model.replaceKeywords("关键词", "词"), 1);
  const uint64_t kept = model.undoGeneration();
  settle(model);  // the replacement is written back to the session file first

  // The extension writes a record of its own undo slot between the replacement and the undo.
  LoomSession second = first;
  second.items = {{1, 0, 1000, "扩展的新文字"}};
  second.previousItems = std::vector<Subtitle>{{1, 0, 1000, "扩展的旧文字"}};
  writeFileAtomically(file, second.encoded());
  QElapsedTimer clock;
  clock.start();
  while (model.items()[0].text != "扩展的新文字" && clock.elapsed() < 5000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  settle(model);
  ASSERT_EQ(model.items()[0].text, "扩展的新文字");
  EXPECT_NE(model.undoGeneration(), kept) << "the slot no longer holds what the replacement kept";
}

}  // namespace
}  // namespace cueloom
