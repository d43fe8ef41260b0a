/*
 * Checks the model catalogue and the life of a model file on disk: missing, incomplete, present
 * but unverified, verified, and replaced by a new download. Size is tested first and the digest
 * only after it; a successful verification is remembered for that file, digest and modification
 * time. The tests therefore set file times by hand and write small files whose rows are computed
 * from their contents. Installation builds on verification: a staged file replaces the old model
 * only after passing it, and the staged file is gone afterwards in each tested outcome.
 */
#include "services/local_models.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <set>

#include "core/conversion_error.h"
#include "core/paths.h"
#include "services/cancellation_error.h"
#include "services/local_ai_job.h"
#include "services/support/model_files.h"
#include "services/support/test_ground.h"
#include "support/temporary_folder.h"

namespace cueloom {
namespace {

using testing_ground::entries;
using testing_ground::modelFor;
using testing_ground::ModelsFolder;
using testing_ground::patternBytes;
using testing_ground::readFile;
using testing::TemporaryFolder;
using testing_ground::writeFile;

const std::string incomplete = "模型下载不完整，请重新下载。";
const std::string mismatch = "模型校验未通过，请重新下载。";

// Catches ConversionError alone; a cancellation or a filesystem error passes through and fails a
// test that did not expect it.
std::string messageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const ConversionError& error) {
    return error.message();
  }
  return "no error";
}

// Sets access and modification time to a whole second. Two writes in quick succession could
// otherwise carry the same time, and the tests need a change that is certain to be seen. A failed
// ASSERT leaves only this helper, not the calling test.
void setModified(const std::filesystem::path& file, time_t seconds) {
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

class LocalModelsTest : public ::testing::Test {
 protected:
  // The folder is created here because these tests write model files directly, with no download to
  // create it. The path must stay the same as the one folder() returns.
  LocalModelsTest() : models(scratch / "models") { std::filesystem::create_directories(scratch / "models"); }

  std::filesystem::path folder() const { return scratch / "models"; }

  TemporaryFolder scratch;
  ModelsFolder models;
};

TEST(LocalModelCatalogue, HoldsTheFiveSpeechModelsAndTheTranslationModel) {
  const auto& rows = LocalModels::speechModels();
  ASSERT_EQ(rows.size(), 5u);
  const std::vector<std::tuple<std::string, std::string, std::string, int64_t>> expected{
      {"base", "Whisper Base · 轻量", "ggml-base.bin", 147'951'465},
      {"small", "Whisper Small · 均衡", "ggml-small-q5_1.bin", 190'085'487},
      {"medium", "Whisper Medium · 完整解码", "ggml-medium-q5_0.bin", 539'212'467},
      {"speech", "Whisper Turbo · 推荐", "ggml-large-v3-turbo-q5_0.bin", 574'041'195},
      {"large-v3", "Whisper Large v3 · 高资源", "ggml-large-v3-q5_0.bin", 1'081'140'203},
  };
  // The translation model is added so that the digest checks below cover six rows.
  std::vector<LocalModel> all(rows);
  all.push_back(LocalModels::translation());
  for (size_t i = 0; i < rows.size(); ++i) {
    // Compares four fields at once, in catalogue order, so moving a row fails as well as changing
    // it.
    EXPECT_EQ(std::tie(rows[i].id, rows[i].title, rows[i].filename, rows[i].bytes), expected[i]);
    EXPECT_EQ(rows[i].revision, "5359861c739e955e79d9a303bcbc70fb988958b1");
    EXPECT_EQ(rows[i].repository, "ggerganov/whisper.cpp");
    EXPECT_FALSE(rows[i].summary.empty());
  }
  const LocalModel& translation = LocalModels::translation();
  EXPECT_EQ(translation.id, "translation");
  EXPECT_EQ(translation.title, "Qwen3 4B · Q4");
  EXPECT_EQ(translation.bytes, 2'497'280'256);
  EXPECT_EQ(translation.summary, "");
  EXPECT_EQ(translation.url(),
            "https://huggingface.co/Qwen/Qwen3-4B-GGUF/resolve/bc640142c66e1fdd12af0bd68f40445458f3869b/"
            "Qwen3-4B-Q4_K_M.gguf");
  EXPECT_EQ(rows[0].url(),
            "https://huggingface.co/ggerganov/whisper.cpp/resolve/5359861c739e955e79d9a303bcbc70fb988958b1/"
            "ggml-base.bin");
  std::set<std::string> digests;
  for (const LocalModel& model : all) {
    EXPECT_TRUE(std::regex_match(model.sha256, std::regex("[0-9a-f]{64}"))) << model.id;
    digests.insert(model.sha256);
  }
  // A set drops duplicates, so equal sizes mean that no two models share a digest, as a row copied
  // without its new digest would.
  EXPECT_EQ(digests.size(), all.size());
  EXPECT_EQ(LocalModels::speech().id, "speech");
}

TEST(LocalModelCatalogue, UnknownIdsGiveTheDefaultSpeechModel) {
  const std::vector<std::pair<std::string, std::string>> cases{{"medium", "medium"},
                                                               {"large-v3", "large-v3"},
                                                               {"tiny", "speech"},
                                                               {"", "speech"},
                                                               {"Medium", "speech"}};
  // Ids are compared exactly: "Medium" with a capital falls back to "speech" just as the empty id
  // does.
  for (const auto& [id, found] : cases) EXPECT_EQ(LocalModels::speechModel(id).id, found) << id;
}

TEST_F(LocalModelsTest, TheModelsFolderComesFromTheEnvironmentOrTheDataFolder) {
  EXPECT_EQ(LocalModels::directory(), folder());
  EXPECT_EQ(LocalModels::speech().file(), folder() / "ggml-large-v3-turbo-q5_0.bin");
  ::unsetenv("KESTRAN_SUBTITLE_MODELS");
  EXPECT_EQ(LocalModels::directory(), paths::applicationSupport() / "KESTRAN Subtitle" / "Models");
}

TEST_F(LocalModelsTest, StatusFollowsTheFileFromMissingToVerifiedAndBack) {
  const LocalModel model = modelFor("abcdef", "tiny.bin", scratch.path());
  const auto file = model.file();
  EXPECT_EQ(model.statusLabel(), "尚未下载 · 6 字节");
  EXPECT_FALSE(model.ready());

  // Five of six bytes. The file exists, so the status changes from missing to incomplete, and
  // verify refuses it with the message for a wrong size.
  writeFile(file, "abcde");
  EXPECT_FALSE(model.ready());
  EXPECT_EQ(model.statusLabel(), "文件不完整 · 请重新下载");
  EXPECT_EQ(messageOf([&] { LocalModels::verify(file, model); }), incomplete);

  writeFile(file, "abcdef");
  setModified(file, 1'700'000'000);
  // ready() asks only for the right size; the digest is still unchecked here, as the label says.
  EXPECT_TRUE(model.ready());
  EXPECT_EQ(model.statusLabel(), "已下载 · 使用前校验");
  LocalModels::verify(file, model);
  EXPECT_EQ(model.statusLabel(), "已校验 · 可离线使用");

  // A verification holds for that model's digest only.
  LocalModel other = model;
  other.sha256 = std::string(64, '0');
  EXPECT_FALSE(LocalModels::isVerified(file, other));

  setModified(file, 1'700'000'001);  // touched: verified again before use
  EXPECT_EQ(model.statusLabel(), "已下载 · 使用前校验");
  LocalModels::verify(file, model);
  EXPECT_TRUE(LocalModels::isVerified(file, model));

  // Keeps the size at six bytes, so ready() would still hold and only hashing finds the change.
  // The failed verification leaves the file unverified.
  writeFile(file, "abcdeX");  // same size, new contents
  setModified(file, 1'700'000'002);
  EXPECT_EQ(messageOf([&] { LocalModels::verify(file, model); }), mismatch);
  EXPECT_EQ(model.statusLabel(), "已下载 · 使用前校验");

  // The name has to be free before a folder can take it. The folder then reads as incomplete, not
  // as missing.
  std::filesystem::remove(file);
  std::filesystem::create_directory(file);  // a folder under the model's name is no model
  EXPECT_FALSE(model.ready());
  EXPECT_EQ(model.statusLabel(), "文件不完整 · 请重新下载");
}

TEST_F(LocalModelsTest, AFileOneByteShortIsIncompleteWithoutBeingHashed) {
  const LocalModel& small = LocalModels::speechModel("small");
  writeFile(small.file(), "");
  // Extends the empty file to 190,085,486 bytes, one short of the row's 190,085,487, without
  // writing that much data.
  ASSERT_EQ(::truncate(small.file().c_str(), 190'085'486), 0);  // sparse; the size alone decides
  EXPECT_FALSE(small.ready());
  EXPECT_EQ(small.statusLabel(), "文件不完整 · 请重新下载");
  EXPECT_EQ(messageOf([&] { LocalModels::verify(small.file(), small); }), incomplete);
  // This model has no file in the folder, so its label shows the download size: 574,041,195 bytes
  // in decimal megabytes.
  EXPECT_EQ(LocalModels::speech().statusLabel(), "尚未下载 · 574 MB");
}

TEST_F(LocalModelsTest, VerifiesFilesOfManyChunks) {
  // The odd length leaves a shorter last piece for a read buffer of any even size.
  const std::string contents = patternBytes(9 * 1024 * 1024 + 123);
  const LocalModel model = modelFor(contents, "chunks.bin", scratch.path());
  writeFile(model.file(), contents);
  LocalModels::verify(model.file(), model);
  EXPECT_TRUE(LocalModels::isVerified(model.file(), model));

  LocalModel wrong = model;
  // Changes only the last of the 64 digits, so a comparison that stopped early would miss it. The
  // ternary guarantees a different digit.
  wrong.sha256[63] = wrong.sha256[63] == '0' ? '1' : '0';
  EXPECT_EQ(messageOf([&] { LocalModels::verify(model.file(), wrong); }), mismatch);
  EXPECT_FALSE(LocalModels::isVerified(model.file(), wrong));

  // A missing file surfaces as a filesystem error, not as a ConversionError with a message for the
  // user.
  EXPECT_THROW(LocalModels::verify(folder() / "absent.bin", model), std::filesystem::filesystem_error);
}

TEST_F(LocalModelsTest, ACancelledJobRecordsNothing) {
  const std::string contents = patternBytes(5 * 1024 * 1024);
  const LocalModel model = modelFor(contents, "cancel.bin", scratch.path());
  writeFile(model.file(), contents);
  LocalAIJob job;
  job.cancel();
  // The job is an optional pointer; the other tests leave it out and cannot be cancelled. The file
  // is sound, so without the cancel it would have been recorded as verified.
  EXPECT_THROW(LocalModels::verify(model.file(), model, &job), CancellationError);
  EXPECT_FALSE(LocalModels::isVerified(model.file(), model));
}

TEST_F(LocalModelsTest, InstallsOnlyAVerifiedDownloadAndKeepsTheOldModelOtherwise) {
  const std::string contents = patternBytes(4 * 1024 * 1024 + 5);
  const LocalModel model = modelFor(contents, "install.bin", scratch.path());
  std::string corrupt = contents;
  // Flips one bit and keeps the size, so this case gets past the size check and fails on the
  // digest, unlike "too short".
  corrupt[1000] ^= 0x01;
  struct Case {
    const char* name;
    std::string staged;
    bool cancelled;
    std::string outcome;
  };
  // The good case has to come last: it replaces the old model that the cases before it expect to
  // find.
  const std::vector<Case> cases{
      {"wrong digest", corrupt, false, mismatch},
      {"too short", contents.substr(1), false, incomplete},
      {"cancelled", contents, true, "cancelled"},
      {"good", contents, false, "installed"},
  };
  writeFile(model.file(), "old model");
  for (const Case& c : cases) {
    const auto staging = folder() / ".download-TEST";
    writeFile(staging, c.staged);
    LocalAIJob job;
    if (c.cancelled) job.cancel();
    std::string outcome = "installed";
    try {
      LocalModels::installDownload(staging, model, job);
    } catch (const ConversionError& error) {
      outcome = error.message();
    } catch (const CancellationError&) {
      outcome = "cancelled";
    }
    EXPECT_EQ(outcome, c.outcome) << c.name;
    EXPECT_FALSE(std::filesystem::exists(staging)) << c.name;
    // The one entry is the model file itself, so neither the staged file nor another temporary one
    // is left.
    EXPECT_EQ(entries(folder()).size(), 1u) << c.name;
    if (c.outcome == "installed") {
      EXPECT_EQ(readFile(model.file()), contents);
      // The test did not verify the file under its final name, so the label shows that the check
      // of the staged file carries over.
      EXPECT_EQ(model.statusLabel(), "已校验 · 可离线使用");
    } else {
      EXPECT_EQ(readFile(model.file()), "old model") << c.name;
    }
  }
}

TEST_F(LocalModelsTest, AFailedRenameKeepsTheOldModel) {
  const LocalModel model = modelFor("fresh", "blocked.bin", scratch.path());
  // A non-empty folder under the model's name cannot be replaced by a rename.
  std::filesystem::create_directories(model.file() / "inside");
  const auto staging = folder() / ".download-TEST";
  // Matches the row's size and digest, so verification passes and the failure can come only from
  // the rename.
  writeFile(staging, "fresh");
  LocalAIJob job;
  EXPECT_EQ(messageOf([&] { LocalModels::installDownload(staging, model, job); }),
            "无法保存模型，原模型已保留。请检查文件夹权限。");
  EXPECT_FALSE(std::filesystem::exists(staging));
  EXPECT_TRUE(std::filesystem::exists(model.file() / "inside"));
}

TEST_F(LocalModelsTest, FreeSpaceIsThatOfTheNearestExistingFolder) {
  const auto here = LocalModels::availableSpace(scratch.path());
  ASSERT_TRUE(here.has_value());
  EXPECT_GT(*here, 0);
  const auto deeper = LocalModels::availableSpace(scratch / "not" / "yet" / "made");
  ASSERT_TRUE(deeper.has_value());
  // Other processes may write to the disk between the two queries, hence the tolerance of 64 MiB.
  EXPECT_NEAR(static_cast<double>(*deeper), static_cast<double>(*here), 64.0 * 1024 * 1024);
  EXPECT_TRUE(LocalModels::availableSpace().has_value());  // the models folder of the environment
}

TEST(DownloadSpace, NeedsTwiceTheModelAndSixtyFourMebibytes) {
  const LocalModel& speech = LocalModels::speech();
  // The exact limit: 2 × 574,041,195 + 67,108,864 = 1,215,191,254 bytes. One byte less is refused
  // below, and the message rounds the need to 1.22 GB.
  EXPECT_NO_THROW(LocalModels::checkDownloadSpace(speech, 1'215'191'254));
  EXPECT_EQ(messageOf([&] { LocalModels::checkDownloadSpace(speech, 1'215'191'253); }),
            "磁盘空间不足。下载并校验此模型需要至少 1.22 GB 可用空间。");
  EXPECT_EQ(messageOf([&] { LocalModels::checkDownloadSpace(speech, std::nullopt); }),
            "无法读取可用磁盘空间，请检查模型文件夹。");
}

}  // namespace
}  // namespace cueloom
