// The build's image tool (app/resources/render_images.cpp) run as the build runs it: it draws an SVG
// into its master and the frames asked for, and fails the build, writing nothing, on a source or a
// frame it cannot draw.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <QImage>
#include <QProcess>

#include "support/model_ground.h"
#include "support/temporary_folder.h"

namespace cueloom {
namespace {

namespace fs = std::filesystem;

// A status of -1 stands for a run that gave no exit code, so it matches neither the 0 nor the 1
// the tests expect.
struct ToolRun {
  int status = -1;
  std::string said;
};

ToolRun renderImages(const QStringList& arguments) {
  QProcess tool;
  tool.start(QStringLiteral(CUELOOM_BINARY_DIR "/app/render_images"), arguments);
  ToolRun run;
  // This is also false when the tool could not be started; the run then keeps -1 and an empty
  // message.
  if (!tool.waitForFinished(30000)) {
    tool.kill();
    tool.waitForFinished(5000);
    return run;
  }
  // The exit code means something only after a normal exit, so a crash is reported as -1.
  run.status = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
  run.said = tool.readAllStandardError().toStdString();
  return run;
}

QString q(const fs::path& path) { return QString::fromStdString(path.string()); }

TEST(RenderImages, DrawsTheMasterAndEachFrameWithTheAspectRatioKept) {
  testing::TemporaryFolder folder;
  const fs::path source = folder.path() / "bar.svg";
  testing::writeFile(source, R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10" viewBox="0 0 20 10">)"
                             R"(<rect x="0" y="0" width="10" height="10" fill="#000"/></svg>)");
  // The test does not create this folder; the tool has to.
  const fs::path out = folder.path() / "out";
  // After the source and the output folder come the scale of the master and then the frames. Scale
  // 3 turns 20x10 into 60x30. A frame is a box to fit into: 8x8 allows a factor of 0.4 and gives
  // 8x4, 30x30 allows 1.5 and gives 30x15.
  const ToolRun run = renderImages({q(source), q(out), QStringLiteral("3"), QStringLiteral("8x8"), QStringLiteral("30x30")});
  ASSERT_EQ(run.status, 0) << run.said;
  for (const auto& [file, size] : std::vector<std::pair<std::string, QSize>>{
           {"master.png", QSize(60, 30)}, {"8x8.png", QSize(8, 4)}, {"30x30.png", QSize(30, 15)}}) {
    SCOPED_TRACE(file);
    const QImage image(q(out / file));
    // A file that is missing or unreadable loads as an empty image and stops here, before any
    // pixel is read.
    ASSERT_EQ(image.size(), size);
    // The left half is the square, opaque black; the right half is clear.
    EXPECT_EQ(image.pixelColor(1, 1), QColor(0, 0, 0, 255));
    // Both samples lie one pixel in from the border and away from the middle, where the square's
    // edge may be smoothed: in the 8 pixel frame x is 1 and 6, with the edge at 4.
    EXPECT_EQ(image.pixelColor(size.width() - 2, 1).alpha(), 0);
  }
}

TEST(RenderImages, FailsWithoutWritingOnASourceOrAFrameItCannotDraw) {
  testing::TemporaryFolder folder;
  const fs::path svg = folder.path() / "dot.svg";
  // This source is sound, so the cases that use it can fail only on their scale or frame.
  testing::writeFile(svg, R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16"><circle cx="8" cy="8" r="4"/></svg>)");
  const fs::path broken = folder.path() / "broken.svg";
  testing::writeFile(broken, "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 16 16\"><path d=");
  const fs::path text = folder.path() / "text.svg";
  testing::writeFile(text, "not an image");
  struct Case {
    const char* what;
    fs::path source;
    QStringList rest;
  };
  for (const Case& c : std::vector<Case>{
           {"an SVG cut short", broken, {QStringLiteral("2"), QStringLiteral("8x8")}},
           {"no SVG at all", text, {QStringLiteral("2")}},
           {"a missing source", folder.path() / "missing.svg", {QStringLiteral("2")}},
           {"a frame that is no size", svg, {QStringLiteral("2"), QStringLiteral("8by8")}},
           {"an empty frame", svg, {QStringLiteral("2"), QStringLiteral("0x8")}},
           {"a scale that is no whole number", svg, {QStringLiteral("1.5")}},
           {"no scale", svg, {}},
       }) {
    SCOPED_TRACE(c.what);
    const fs::path out = folder.path() / "out";
    // The cases share one output folder; clearing it keeps a file from an earlier case from
    // counting against the next.
    fs::remove_all(out);
    const ToolRun run = renderImages(QStringList{q(c.source), q(out)} + c.rest);
    // Exactly 1 is the tool's own refusal; a crash or a timeout would give -1.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.said.find("render_images"), std::string::npos) << run.said;
    // In the two frame cases the source and scale are good, so this holds only if the frames are
    // checked before the master is written.
    EXPECT_FALSE(fs::exists(out / "master.png"));
  }
}

}  // namespace
}  // namespace cueloom
