// The desktop entry a file manager reads: a valid entry that offers the program for SRT and FCPXML
// files (the FCPXML type coming from the program's own MIME package) and for cueloom: links.
#include <gtest/gtest.h>

#include <QMimeDatabase>
#include <QProcess>
#include <cstdlib>
#include <filesystem>

#include "support/model_ground.h"

namespace cueloom {
namespace {

const std::filesystem::path desktopFolder = std::filesystem::path(CUELOOM_TEST_DATA_DIR) / ".." / ".." / "app" / "desktop";
const QString entry = QString::fromStdString((desktopFolder / "cueloom.desktop").string());
const std::filesystem::path mimePackage = desktopFolder / "cueloom-mime.xml";

TEST(DesktopEntry, PassesDesktopFileValidate) {
  QProcess validate;
  validate.setProcessChannelMode(QProcess::MergedChannels);
  validate.start(QStringLiteral("desktop-file-validate"), {entry});
  ASSERT_TRUE(validate.waitForFinished(20000)) << "desktop-file-validate (desktop-file-utils) did not run";
  EXPECT_EQ(validate.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(validate.exitCode(), 0);
  EXPECT_EQ(validate.readAll().toStdString(), "");
}

TEST(DesktopEntry, DeclaresTheTypesOfSrtAndFcpxmlFilesAndOfTheLinks) {
  // The program's package installed as `cmake --install` installs it, into this test's own data folder
  // (set before the first use of the MIME database in this process).
  const std::filesystem::path data = std::getenv("XDG_DATA_HOME");
  std::filesystem::create_directories(data / "mime" / "packages");
  std::filesystem::copy_file(mimePackage, data / "mime" / "packages" / "cueloom.xml",
                             std::filesystem::copy_options::overwrite_existing);
  QProcess update;
  update.start(QStringLiteral("update-mime-database"), {QString::fromStdString((data / "mime").string())});
  ASSERT_TRUE(update.waitForFinished(20000));
  ASSERT_EQ(update.exitCode(), 0) << update.readAllStandardError().toStdString();

  QStringList declared;
  for (const QString& line : QString::fromStdString(testing::readFile(desktopFolder / "cueloom.desktop")).split(QLatin1Char('\n')))
    if (line.startsWith(QStringLiteral("MimeType="))) declared = line.mid(9).split(QLatin1Char(';'), Qt::SkipEmptyParts);
  const QMimeDatabase types;
  for (const char* name : {"访谈.srt", "Talk.SRT", "项目.fcpxml"}) {
    const QMimeType type = types.mimeTypeForFile(QString::fromUtf8(name), QMimeDatabase::MatchExtension);
    EXPECT_TRUE(declared.contains(type.name())) << name << ": " << type.name().toStdString();
  }
  EXPECT_TRUE(declared.contains(QStringLiteral("x-scheme-handler/cueloom")));
  for (const QString& name : declared) {
    if (!name.startsWith(QStringLiteral("x-scheme-handler/"))) {
      EXPECT_TRUE(types.mimeTypeForName(name).isValid()) << name.toStdString();
    }
  }
}

}  // namespace
}  // namespace cueloom
