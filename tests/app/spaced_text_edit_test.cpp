// The editors whose lines carry extra spacing below them: every paragraph keeps it, however the text
// came in (typed, shown by the program, pasted with Ctrl+V), and a paste is one step of undo.
#include "app/widgets/spaced_text_edit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QTextBlock>
#include <QVBoxLayout>
#include <functional>
#include <memory>

#include "app/kst_theme.h"
#include "app/widgets/growing_text_edit.h"

namespace cueloom {
namespace {

// Paragraphs that carry the spacing, and all paragraphs.
std::pair<int, int> spacedParagraphs(const QTextEdit& editor, int spacing) {
  int spaced = 0, blocks = 0;
  for (QTextBlock block = editor.document()->begin(); block.isValid(); block = block.next()) {
    ++blocks;
    const QTextBlockFormat format = block.blockFormat();
    if (format.lineHeightType() == QTextBlockFormat::LineDistanceHeight && format.lineHeight() == spacing) ++spaced;
  }
  return {spaced, blocks};
}

TEST(SpacedEditors, PastedParagraphsKeepTheLineSpacing) {
  const struct {
    const char* name;
    int spacing;
    std::function<SpacedTextEdit*()> make;
  } editors[] = {
      {"script editor", 6, [] { return new SpacedTextEdit(6); }},
      {"growing field", 4, [] { return new GrowingTextEdit(systemFont(14), 4, 0); }},
  };
  for (const auto& e : editors) {
    SCOPED_TRACE(e.name);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    SpacedTextEdit* editor = e.make();
    layout->addWidget(editor);
    window.resize(320, 240);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    editor->setPlainText(QStringLiteral("第一段\n第二段"));
    editor->applyLineSpacing();
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, editor->mapTo(&window, QPoint(20, 8)));
    QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(editor, "ok");
    QApplication::clipboard()->setText(QStringLiteral("粘贴一\n粘贴二\n\n粘贴三"));
    QTest::keyClick(editor, Qt::Key_Left);
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("第一段\n第二段o粘贴一\n粘贴二\n\n粘贴三k"));
    EXPECT_EQ(spacedParagraphs(*editor, e.spacing), std::pair(5, 5)) << "pasted paragraphs lost the spacing";
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("第一段\n第二段ok")) << "a paste is one step of undo";
  }
}

}  // namespace
}  // namespace cueloom
