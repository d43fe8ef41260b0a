// The model's ways out: the drag card's payload and the SRT export, written to real files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "core/atomic_file.h"
#include "core/paths.h"
#include "core/srt.h"
#include "core/subtitle_transfer.h"
#include "model/loom_model.h"
#include "support/exchange_ground.h"

namespace cueloom {
namespace {

namespace fs = std::filesystem;
using testing::ExchangeGround;
using testing::readFile;

std::vector<Subtitle> cues(std::string_view text) {
  return {{1, 1000, 2000, std::string(text) + "一"}, {2, 2500, 4000, std::string(text) + "二"}};
}

SubtitleTrack storedTrack(std::string label, std::vector<Subtitle> items) {
  SubtitleTrack track;
  track.id = Uuid::random();
  track.label = std::move(label);
  track.items = std::move(items);
  track.options.name = track.label;
  return track;
}

TEST(Payload, IsTheTransferDocumentOfTheRequestedTrack) {
  ExchangeGround ground;
  LoomModel& model = ground.start();
  model.setItems(cues("现场"));
  model.setFailure("旧错误");
  EXPECT_EQ(model.payload(std::nullopt), SubtitleTransfer::clip(model.items(), model.options()))
      << "no tracks: the live cues";
  EXPECT_FALSE(model.failure());

  // With tracks: the selected one is read from the live fields, another as stored.
  const SubtitleTrack chinese = storedTrack("中文", cues("旧的中文"));
  const SubtitleTrack english = storedTrack("English", cues("English "));
  model.setTracks({chinese, english});
  model.setSelectedTrackID(chinese.id);
  model.setItems(cues("改过的中文"));
  EXPECT_EQ(model.payload(chinese.id), SubtitleTransfer::clip(cues("改过的中文"), model.options()));
  EXPECT_EQ(model.payload(std::nullopt), model.payload(chinese.id));
  EXPECT_EQ(model.payload(english.id), SubtitleTransfer::clip(english.items, english.options));

  // A card of a track that is gone.
  EXPECT_FALSE(model.payload(Uuid::random()));
  EXPECT_EQ(model.failure(), "该语言组已关闭，请重新拖动字幕卡片");

  // Cues the title writer refuses.
  model.setItems({});
  EXPECT_FALSE(model.payload(std::nullopt));
  ASSERT_TRUE(model.failure());
  EXPECT_NE(*model.failure(), "该语言组已关闭，请重新拖动字幕卡片");
}

TEST(ExportSrt, WritesTheLiveCuesUnderASafeSuggestedName) {
  ExchangeGround ground;
  LoomModel& model = ground.start();
  model.setItems(cues("第一句\n第二行"));
  model.changeOptions([](Options& o) { o.name = "../访谈/第一集:\t终"; });
  const fs::path target = ground.folder() / "out.srt";
  writeFileAtomically(target, "旧内容");  // an existing file is replaced
  ground.files.answers = {target};
  model.exportSRT();

  EXPECT_EQ(readFile(target), SRT::serialize(model.items()));
  EXPECT_EQ(SRT::read(target), model.items());
  EXPECT_EQ(model.message(), "已导出“字幕”SRT");
  EXPECT_FALSE(model.failure());
  ASSERT_EQ(ground.files.savePanels.size(), 1u);
  EXPECT_EQ(ground.files.savePanels[0].defaultName, "_访谈_第一集:_终.srt");
  EXPECT_EQ(ground.files.savePanels[0].allowedTypes, std::vector<FileType>{FileType::srt});

  // With tracks the message names the selected track.
  const SubtitleTrack english = storedTrack("English", cues("Hello "));
  model.setTracks({english});
  model.setSelectedTrackID(english.id);
  ground.files.answers = {target};
  model.exportSRT();
  EXPECT_EQ(model.message(), "已导出“English”SRT");

  // A folder that is not there: the message names the folder, not the file that was to be made.
  ground.files.answers = {ground.folder() / "missing" / "out.srt"};
  model.exportSRT();
  EXPECT_EQ(model.failure(), std::optional<std::string>("文件夹“missing”不存在。"));
  EXPECT_EQ(readFile(target), SRT::serialize(model.items()));
}

// An exported SRT is the user's file like any other: the usual mode for a new one, its own mode for a
// replaced one, and a chosen link leads to the file it names.
TEST(ExportSrt, AnExportIsAnOrdinaryFileOfTheUser) {
  ExchangeGround ground;
  LoomModel& model = ground.start();
  model.setItems(cues("导出"));
  const auto permissions = [](const fs::path& file) {
    return fs::status(file).permissions() & fs::perms::all;
  };
  const fs::path target = ground.folder() / "new.srt";
  ground.files.answers = {target};
  const mode_t previous = ::umask(022);
  model.exportSRT();
  ::umask(previous);
  EXPECT_EQ(permissions(target),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);

  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::group_write);
  const fs::path link = ground.folder() / "link.srt";
  fs::create_symlink(target, link);
  model.setItems(cues("再次"));
  ground.files.answers = {link};
  model.exportSRT();
  EXPECT_FALSE(model.failure());
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(readFile(target), SRT::serialize(model.items()));
  EXPECT_EQ(permissions(target),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::group_write);
}

TEST(ExportSrt, ShowsNoPanelWithoutCuesAndWritesNothingWhenCancelled) {
  ExchangeGround ground;
  LoomModel& model = ground.start();
  model.exportSRT();
  EXPECT_TRUE(ground.files.savePanels.empty());

  model.setItems(cues("句"));
  model.setMessage("");
  model.exportSRT();  // cancelled
  EXPECT_EQ(ground.files.savePanels.size(), 1u);
  EXPECT_EQ(model.message(), "");
}

TEST(SafeFileName, KeepsANameToOneSafeFileName) {
  struct Case {
    std::string name, expected;
  };
  const std::vector<Case> cases{
      {"访谈_字幕", "访谈_字幕"},
      {"a/b\\c", "a_b_c"},
      {"..", "字幕"},
      {"  .hidden  ", "hidden"},
      {"", "字幕"},
      {"line\nbreak\x7F", "line_break_"},
      {"bad \xC3\x28 utf8", "字幕"},
      {std::string(300, 'x'), std::string(251, 'x')},
      {std::string(250, 'x') + "字", std::string(250, 'x')},  // never cut inside a character
  };
  for (const Case& c : cases) EXPECT_EQ(paths::safeFileName(c.name, "字幕", 4), c.expected) << c.name;
}

}  // namespace
}  // namespace cueloom
