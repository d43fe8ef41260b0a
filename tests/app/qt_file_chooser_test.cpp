// The model's file dialogs: the name filters of each kind of file, and a real dialog a user types a name
// into.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include "app/qt_file_chooser.h"
#include "support/model_ground.h"

namespace cueloom {
namespace {

// Compares whole filter lists, so the texts, the patterns and their order all count.
TEST(FileChooserFilters, EachKindHasItsPatternsInBothCasesAndSeveralKindsComeFirstTogether) {
  struct Case {
    std::vector<FileType> types;
    bool others;
    QStringList filters;
  };
  // One kind gets no combined entry. Two kinds give the combined one first, then one each, and
  // "所有文件 (*)" last if others is true. Info.fcpxml, a fixed name inside the bundle, stands in one
  // case only and once in the combined entry.
  const std::vector<Case> cases{
      {{FileType::srt}, false, {QStringLiteral("SRT 字幕 (*.srt *.SRT)")}},
      {{FileType::srt}, true, {QStringLiteral("SRT 字幕 (*.srt *.SRT)"), QStringLiteral("所有文件 (*)")}},
      {{FileType::fcpxml, FileType::fcpxmld},
       true,
       {QStringLiteral("支持的文件 (*.fcpxml *.FCPXML *.fcpxmld *.FCPXMLD Info.fcpxml)"),
        QStringLiteral("FCPXML 项目 (*.fcpxml *.FCPXML)"),
        QStringLiteral("FCPXML 资源包 (*.fcpxmld *.FCPXMLD Info.fcpxml)"), QStringLiteral("所有文件 (*)")}},
  };
  for (const Case& c : cases) EXPECT_EQ(nameFilters(c.types, c.others), c.filters);
}

TEST(FileChooserFilters, AudioAndMovieTogetherAreEveryMediaExtensionOfRecognition) {
  const QStringList audio = nameFilters({FileType::audio}, false);
  const QStringList movie = nameFilters({FileType::movie}, false);
  ASSERT_EQ(audio.size(), 1);
  ASSERT_EQ(movie.size(), 1);
  EXPECT_TRUE(audio[0].startsWith(QStringLiteral("音频 (")));
  EXPECT_TRUE(movie[0].startsWith(QStringLiteral("视频 (")));
  EXPECT_TRUE(audio[0].contains(QStringLiteral("*.wav ")));
  EXPECT_TRUE(audio[0].contains(QStringLiteral("*.MP3")));
  EXPECT_FALSE(audio[0].contains(QStringLiteral("*.mov")));
  EXPECT_TRUE(movie[0].contains(QStringLiteral("*.mov ")));
  EXPECT_TRUE(movie[0].contains(QStringLiteral("*.MKV")));
  EXPECT_FALSE(movie[0].contains(QStringLiteral("*.wav")));
  // EXPECT_NE on two truth values is an exclusive or: each extension must be in exactly one of the
  // two lists, so one missing from both fails as well as one in both.
  for (const std::string& extension : SubtitleAI::mediaExtensions()) {
    const QString pattern = QStringLiteral("*.") + QString::fromStdString(extension);
    // The blank or bracket after the pattern marks its end; without it "*.mp" would be found
    // inside "*.mp3".
    EXPECT_NE(audio[0].contains(pattern + QLatin1Char(' ')) || audio[0].contains(pattern + QLatin1Char(')')),
              movie[0].contains(pattern + QLatin1Char(' ')) || movie[0].contains(pattern + QLatin1Char(')')))
        << extension;
  }
}

// Puts the name into the open dialog's name field (a null name keeps what the field offers) and
// presses Return there. (Typed key by key, a path
// opens the field's completion list, which takes the Return.)
void answerDialog(const QString& name, QString* title, QString* accept) {
  QTimer::singleShot(0, [=] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) {
      answerDialog(name, title, accept);
      return;
    }
    *title = dialog->windowTitle();
    *accept = dialog->labelText(QFileDialog::Accept);
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(field, nullptr);
    field->setFocus();
    if (!name.isNull()) field->setText(name);
    QTest::keyClick(field, Qt::Key_Return);
  });
}

TEST(FileChooserDialog, OpensTheChosenFileAndSavesUnderTheProposedNameWithItsExtension) {
  testing::TemporaryFolder folder;
  const std::filesystem::path file = folder.path() / "talk.srt";
  testing::writeFile(file, "1\n00:00:01,000 --> 00:00:02,000\nA\n\n");
  QtFileChooser chooser;
  QString title, accept;

  answerDialog(QString::fromStdString(file.string()), &title, &accept);
  EXPECT_EQ(chooser.chooseFile({"选择 FCPXML 项目", "导入项目", {FileType::srt}, true}), file);
  EXPECT_EQ(title, QStringLiteral("选择 FCPXML 项目"));
  EXPECT_EQ(accept, QStringLiteral("导入项目"));

  answerDialog(QString::fromStdString((folder.path() / "export").string()), &title, &accept);
  EXPECT_EQ(chooser.chooseSaveLocation({{FileType::srt}, "Talk.srt", {}}), folder.path() / "export.srt");
}

// Qt shows a name that is not UTF-8 with replacement characters; the name offered beside the file it
// came from and taken as offered is saved under its own bytes.
TEST(FileChooserDialog, TheOfferedNameBesideItsFileKeepsItsBytes) {
  testing::TemporaryFolder folder;
  QtFileChooser chooser;
  QString title, accept;
  const std::string name = "\xff\xfe_字幕.srt";
  answerDialog(QString(), &title, &accept);
  EXPECT_EQ(chooser.chooseSaveLocation({{FileType::srt}, name, folder.path()}), folder.path() / name);

  // A name the user typed is that name.
  answerDialog(QStringLiteral("另存.srt"), &title, &accept);
  EXPECT_EQ(chooser.chooseSaveLocation({{FileType::srt}, name, folder.path()}), folder.path() / "另存.srt");
}

}  // namespace
}  // namespace cueloom
