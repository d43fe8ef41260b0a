// Qt's own texts in the program's language: the file dialog, the colour dialog, a message box's
// standard buttons and an editor's context menu, with Qt's translations installed as the program
// installs them at its start. (A program of its own: the translator stays installed.)
#include "app/qt_translations.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/cue_text_editor.h"
#include "app/qt_file_chooser.h"
#include "support/temporary_folder.h"

namespace cueloom {
namespace {

// The translator goes in once, before the first test, because Qt's widgets fetch their texts when
// they are built. Each test therefore creates its dialogs in its own body.
class QtTranslations : public ::testing::Test {
 protected:
  // instance() is dereferenced, so the application object must exist before the suite starts.
  static void SetUpTestSuite() { ASSERT_TRUE(installQtTranslations(*QCoreApplication::instance())); }
};

// The texts of the dialog's labels and buttons, '&' marks kept.
QStringList textsOf(const QWidget& widget) {
  QStringList texts;
  // findChildren searches the whole tree, so texts in nested panels are found too.
  for (const QLabel* label : widget.findChildren<QLabel*>())
    if (!label->text().isEmpty()) texts << label->text();
  for (const QAbstractButton* button : widget.findChildren<QAbstractButton*>())
    if (!button->text().isEmpty()) texts << button->text();
  return texts;
}

TEST_F(QtTranslations, TheProgramsFileDialogSpeaksChinese) {
  testing::TemporaryFolder folder;
  QtFileChooser chooser;
  QStringList texts;
  // chooseSaveLocation blocks in the dialog's own event loop, so the reading is queued first and
  // runs inside that loop. Escape then cancels the dialog, which is why the chooser gives back
  // nullopt.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    texts = textsOf(*dialog);
    QTest::keyClick(dialog, Qt::Key_Escape);
  });
  EXPECT_EQ(chooser.chooseSaveLocation({{FileType::srt}, "Talk.srt", {}}), std::nullopt);
  // contains on a list compares whole entries: "取消" must be the full text of one label or button,
  // marks included.
  for (const char* expected : {"查找范围：", "文件类型：", "取消"})
    EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected << " in " << texts.join(" | ").toStdString();
  for (const char* english : {"Look in:", "Files of type:", "Cancel", "&Save", "File &name:"})
    EXPECT_FALSE(texts.contains(QString::fromUtf8(english))) << english;
  // The columns' texts that Qt's translation lacks are filled in.
  EXPECT_EQ(QCoreApplication::translate("QAbstractFileIconProvider", "Folder", "All other platforms"),
            QStringLiteral("文件夹"));
  // translate gives back its source text when no translation is found, so a gap would show here as
  // "bytes".
  EXPECT_EQ(QCoreApplication::translate("QLocale", "bytes"), QStringLiteral("字节"));
  // 12 bytes is too small for a larger unit, so the size is the plain count followed by the word
  // checked above.
  EXPECT_EQ(QLocale(QLocale::Chinese, QLocale::China).formattedDataSize(12), QStringLiteral("12 字节"));
}

TEST_F(QtTranslations, TheColourDialogAndAMessageBoxSpeakChinese) {
  QColorDialog colours(Qt::red);
  // Only Qt's own dialog has child widgets for textsOf to read; a native one would leave nothing
  // to find.
  colours.setOption(QColorDialog::DontUseNativeDialog);
  const QStringList colourTexts = textsOf(colours);
  for (const char* expected : {"基本颜色(&B)", "自定义颜色(&C)", "取消"})
    EXPECT_TRUE(colourTexts.contains(QString::fromUtf8(expected))) << expected << " in " << colourTexts.join(" | ").toStdString();

  // The box is never shown: its standard buttons have their texts once it is built.
  QMessageBox box(QMessageBox::Warning, QStringLiteral("标题"), QStringLiteral("正文"),
                  QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Save);
  EXPECT_EQ(box.button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
  EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("取消"));
  EXPECT_EQ(box.button(QMessageBox::Save)->text(), QStringLiteral("保存"));
}

TEST_F(QtTranslations, ARightClickInTheCueEditorOpensAChineseMenu) {
  QWidget window;
  window.resize(400, 200);
  auto* editor = new CueTextEditor(0, 0, &window);
  editor->setGeometry(10, 10, 380, 80);
  editor->setPlainText(QStringLiteral("第一句字幕"));
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // The click goes to the native window, so Qt turns it into a context menu request as it does for
  // a user's click. The editor is a direct child, so its geometry is already in window
  // coordinates: the centre is (199, 49).
  QTest::mouseClick(window.windowHandle(), Qt::RightButton, {}, editor->geometry().center());
  QMenu* menu = nullptr;
  // The menu opens from the event loop, so the assignment is retried until a popup that is a QMenu
  // is active.
  ASSERT_TRUE(QTest::qWaitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }, 5000));
  QStringList items;
  // For example, "撤消(&U)\tCtrl+Z" is kept as "撤消(&U)".
  for (const QAction* action : menu->actions())
    if (!action->isSeparator()) items << action->text().section(QLatin1Char('\t'), 0, 0);  // the key follows a tab
  menu->close();
  for (const char* expected : {"撤消(&U)", "重做(&R)", "剪切(&T)", "复制(&C)", "粘贴(&P)", "删除", "全选"})
    EXPECT_TRUE(items.contains(QString::fromUtf8(expected))) << expected << " in " << items.join(" | ").toStdString();
  // Unlike the list check above, this looks for the mark and word anywhere inside an item.
  for (const QString& item : items) EXPECT_FALSE(item.contains(QStringLiteral("&Copy"))) << item.toStdString();
}

}  // namespace
}  // namespace cueloom
