// Long work through the model: model downloads and verifications as jobs on gated services, their
// progress, endings and cancellation, the one-job rule, late progress texts and the quit.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <string>

#include "core/conversion_error.h"
#include "model/loom_model.h"
#include "support/gated_services.h"
#include "services/local_models.h"

namespace cueloom {
namespace {

using testing::Gate;
using testing::JobGround;
using testing::waitUntil;

// The catalogue row that most of these jobs work on. It is not ground.model(), which gives the
// LoomModel under test.
const LocalModel& model() {
  return LocalModels::speechModel("base");
}

TEST(ModelJobs, ADownloadShowsItsProgressAndEndsReady) {
  JobGround ground;
  LoomModel& loom = ground.model();
  loom.setFailure("旧的错误");
  // The gated service reports these texts and then waits at its gate, so the job stays open until
  // the test opens it.
  ground.services.progress = {"正在下载 10%…", "正在下载 20%…"};
  const int revision = loom.aiModelsRevision();

  loom.prepareAIModel(model());
  // Busy flag, model id and first status are set before prepareAIModel returns. The progress texts
  // arrive later.
  EXPECT_TRUE(loom.aiBusy());
  EXPECT_EQ(loom.aiDownloadingModelID(), "base");
  EXPECT_EQ(loom.failure(), std::nullopt);
  EXPECT_EQ(loom.aiStatus(), "准备下载模型…");
  // Waits for the last text only, since the first may already have been replaced when the
  // condition is checked.
  ASSERT_TRUE(waitUntil([&] { return loom.aiStatus() == "正在下载 20%…"; }));
  EXPECT_TRUE(loom.aiBusy());

  ground.services.gate->open();
  ASSERT_TRUE(waitUntil([&] { return !loom.aiBusy(); }));
  EXPECT_EQ(loom.aiStatus(), "模型已就绪，之后可离线使用");
  EXPECT_EQ(loom.aiDownloadingModelID(), std::nullopt);
  // Only a difference is checked, so the model may raise the revision more than once during a job.
  EXPECT_NE(loom.aiModelsRevision(), revision);
}

// How a download or a verification ends, and what the status line says then.
struct Ending {
  const char* name;
  bool download;
  // Runs as the last step of the service's work and may throw. When empty, the work succeeds, or
  // ends as cancelled if the next field is set.
  std::function<void()> finish;
  bool cancel;
  std::string status;
};

class JobEndings : public ::testing::TestWithParam<Ending> {};

TEST_P(JobEndings, ShowTheirText) {
  const Ending& ending = GetParam();
  JobGround ground;
  LoomModel& loom = ground.model();
  loom.setFailure("主面板的错误");
  // Set before the job starts, because the work uses it while the test goes on.
  ground.services.finish = ending.finish;
  const int revision = loom.aiModelsRevision();

  if (ending.download) {
    loom.prepareAIModel(model());
  } else {
    loom.verifyAIModel(model());
    EXPECT_EQ(loom.aiStatus(), "正在校验 " + model().title + "…");
  }
  // Once the gate is reached the work is really running, so the cancel below meets a started job
  // and not one still waiting to start.
  ASSERT_TRUE(waitUntil([&] { return ground.services.gate->arrived(); }));
  // When cancelling, the gate stays shut, so the cancel itself has to release the waiting work.
  if (ending.cancel) {
    loom.cancelAI();
    EXPECT_EQ(loom.aiStatus(), "正在取消…");
  } else {
    ground.services.gate->open();
  }
  ASSERT_TRUE(waitUntil([&] { return !loom.aiBusy(); }));
  EXPECT_EQ(loom.aiStatus(), ending.status);
  EXPECT_EQ(loom.aiDownloadingModelID(), std::nullopt);
  // The revision changes after a failure or a cancel too, not only after a success.
  EXPECT_NE(loom.aiModelsRevision(), revision);
  // A verification leaves the main panel's error alone; a download clears it when it starts.
  EXPECT_EQ(loom.failure(), ending.download ? std::nullopt : std::optional<std::string>("主面板的错误"));

  // The job has ended: the next one starts.
  ground.services.gate = std::make_shared<Gate>();
  ground.services.gate->open();
  loom.verifyAIModel(model());
  EXPECT_TRUE(loom.aiBusy());
  ASSERT_TRUE(waitUntil([&] { return !loom.aiBusy(); }));
}

// Both throw from inside the work. A download puts its own words in front of the error text, while
// a verification shows the text bare, as the expected statuses below show.
const auto failedVerification = [] { throw ConversionError("模型校验未通过，请重新下载。"); };
const auto cancelledTransport = [] { throw ConversionError("模型下载失败，请检查网络后重试。"); };

INSTANTIATE_TEST_SUITE_P(
    Cases, JobEndings,
    ::testing::Values(Ending{"DownloadFailsVerification", true, failedVerification, false,
                             "下载未完成：模型校验未通过，请重新下载。"},
                      Ending{"DownloadCancelled", true, {}, true, "已取消下载"},
                      // The cancel wins over the error that the cancelled transfer ends with.
                      Ending{"DownloadCancelledWhileFailing", true, cancelledTransport, true, "已取消下载"},
                      Ending{"VerificationPasses", false, {}, false, "模型 SHA256 校验通过"},
                      Ending{"VerificationFails", false, failedVerification, false,
                             "模型校验未通过，请重新下载。"},
                      Ending{"VerificationCancelled", false, {}, true, "已取消校验"}),
    [](const ::testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

TEST(ModelJobs, OneJobAtATime) {
  JobGround ground;
  LoomModel& loom = ground.model();
  // With a cue and a script text in place, matching has something to work on, so only the running
  // job can be the reason that it does not start.
  loom.setItems({{1, 0, 1000, "第一句"}});
  loom.setScriptText("第一句");
  loom.prepareAIModel(model());
  ASSERT_TRUE(waitUntil([&] { return ground.services.gate->arrived(); }));
  const std::string status = loom.aiStatus();

  // None of these calls may reach the service, change the download's id or status, or open the
  // match sheet.
  loom.prepareAIModel(LocalModels::speechModel("small"));
  loom.verifyAIModel(model());
  loom.matchManuscript();
  loom.showScriptMatch();
  EXPECT_EQ(ground.services.calls, 1);
  EXPECT_EQ(loom.aiDownloadingModelID(), "base");
  EXPECT_EQ(loom.aiStatus(), status);
  EXPECT_FALSE(loom.scriptMatchPresented());

  ground.services.gate->open();
  ASSERT_TRUE(waitUntil([&] { return !loom.aiBusy(); }));
  // Counted again after the end: the refused calls were dropped and not queued for later.
  EXPECT_EQ(ground.services.calls, 1);
}

TEST(ModelJobs, CancelWithoutAJobStillShowsTheText) {
  JobGround ground;
  ground.model().cancelAI();
  // The text stays, since no job is there to end and replace it.
  EXPECT_EQ(ground.model().aiStatus(), "正在取消…");
  EXPECT_FALSE(ground.model().aiBusy());
}

TEST(ModelJobs, LateProgressTextsAreDropped) {
  JobGround ground;
  LoomModel& loom = ground.model();
  // Opened first, so the download runs to its end without stopping.
  ground.services.gate->open();
  loom.prepareAIModel(model());
  ASSERT_TRUE(waitUntil([&] { return !loom.aiBusy(); }));
  // The progress callback outlives its job, as it would in a service that reports late.
  const auto oldProgress = ground.services.keptProgress();
  ASSERT_TRUE(oldProgress);

  // A text of the ended download, arriving while a verification runs, is not shown.
  ground.services.gate = std::make_shared<Gate>();
  loom.verifyAIModel(model());
  // The model is busy again at this point, so checking the busy flag alone would let the text
  // through. A text has to be matched with the job it came from.
  oldProgress("正在下载 99%…");
  waitUntil([] { return true; });
  ASSERT_TRUE(waitUntil([&] { return ground.services.gate->arrived(); }));
  EXPECT_EQ(loom.aiStatus(), "正在校验 " + model().title + "…");

  loom.cancelAI();
  ASSERT_TRUE(waitUntil([&] { return !loom.aiBusy(); }));
  EXPECT_EQ(loom.aiStatus(), "已取消校验");
}

TEST(ModelJobs, ACancelledJobsFurtherProgressIsNotShown) {
  JobGround ground;
  LoomModel& loom = ground.model();
  // The work reaches this step only after the cancel has released it from the gate, so both the
  // progress text and the error come too late to be shown.
  ground.services.finish = [&] {
    // The download reports on after the cancel reached it.
    ground.services.keptProgress()("正在下载 50%…");
    throw ConversionError("模型下载失败，请检查网络后重试。");
  };
  loom.prepareAIModel(model());
  ASSERT_TRUE(waitUntil([&] { return ground.services.gate->arrived(); }));
  loom.cancelAI();
  std::vector<std::string> shown;
  // Connected after the cancel, so its own text is not recorded. What remains must be the single
  // closing text.
  QObject::connect(&loom, &LoomModel::aiStatusChanged, [&] { shown.push_back(loom.aiStatus()); });
  ASSERT_TRUE(waitUntil([&] { return !loom.aiBusy(); }));
  EXPECT_EQ(shown, (std::vector<std::string>{"已取消下载"}));
}

TEST(ModelJobs, QuitCancelsTheRunningJob) {
  JobGround ground;
  LoomModel& loom = ground.model();
  loom.verifyAIModel(model());
  ASSERT_TRUE(waitUntil([&] { return ground.services.gate->arrived(); }));
  // Ends the job in the same way as a cancel by the user, down to the closing status.
  loom.shutdownAI();
  ASSERT_TRUE(waitUntil([&] { return !loom.aiBusy(); }));
  EXPECT_EQ(loom.aiStatus(), "已取消校验");
}

TEST(ModelJobs, AModelGoingAwayEndsItsRunningJob) {
  JobGround ground;
  ground.model().verifyAIModel(model());
  ASSERT_TRUE(waitUntil([&] { return ground.services.gate->arrived(); }));
  // Returns only once the work has seen the cancel and ended.
  ground.restart();
  // The gate was never opened, so the restart could return only because the cancel released the
  // work. The model is fetched anew, since the restart put another in place of the first.
  EXPECT_FALSE(ground.model().aiBusy());
}

// The real verification of a stored file, through the program's own services.
TEST(ModelJobs, VerificationOfARealFile) {
  // Declared before the ground and so destroyed after it: the folder outlives the model that uses
  // it. The environment variable must also be set before the model's file path is asked for, or
  // the test would write among the user's real models.
  testing::TemporaryFolder models;
  ::setenv("KESTRAN_SUBTITLE_MODELS", models.path().c_str(), 1);
  testing::ModelGround ground;
  LoomModel& loom = ground.start();
  // Nine bytes are far fewer than a model has, so the verification reports an incomplete download
  // and not a failed checksum.
  testing::writeFile(model().file(), "too short");
  loom.verifyAIModel(model());
  ASSERT_TRUE(waitUntil([&] { return !loom.aiBusy(); }));
  EXPECT_EQ(loom.aiStatus(), "模型下载不完整，请重新下载。");
  ::unsetenv("KESTRAN_SUBTITLE_MODELS");
}

}  // namespace
}  // namespace cueloom
