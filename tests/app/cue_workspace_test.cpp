// The cue workspace as a whole: the list header (title, count, cleaned mark, track picker, undo), the
// empty state, the export through the save panel, and the drag cards per track.
#include "app/cue_workspace.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QImage>
#include <QPainter>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>

#include "app/cue_list_delegate.h"
#include "app/cue_list_panel.h"
#include "app/cue_list_view.h"
#include "app/drag_strip.h"
#include "app/drag_subtitle_card.h"
#include "app/kst_theme.h"
#include "app/support/workspace_ground.h"
#include "core/srt.h"
#include "model/loom_model.h"

namespace cueloom {
namespace {

using testing::click;
using testing::processEvents;

class Workspace : public ::testing::Test {
 protected:
  void SetUp() override {
    workspace = new CueWorkspace(ground.model, ground.state);
    ground.show(workspace);
  }

  // isVisible() is false for a label on a page that is not showing, so a text found here is really
  // on screen. That is why finding "无字幕" proves the empty state.
  QStringList labels() {
    QStringList texts;
    for (QLabel* label : workspace->cueList().findChildren<QLabel*>())
      if (label->isVisible() && !label->text().isEmpty()) texts << label->text();
    return texts;
  }
  // A button can be found by its accessible name or by its title. The result is null when no
  // visible button matches, and the tests use that to show that the undo button is hidden.
  QAbstractButton* visibleButton(QWidget& in, const QString& name) {
    for (QAbstractButton* button : in.findChildren<QAbstractButton*>())
      if (button->isVisible() && (button->accessibleName() == name || button->text() == name)) return button;
    return nullptr;
  }
  // Whichever page is current, if it is not the cue list itself it counts as the empty state.
  bool showsEmptyState() {
    auto* body = workspace->cueList().findChild<QStackedWidget*>();
    return body->currentWidget() != &workspace->cueList().list();
  }

  testing::WindowGround ground;
  CueWorkspace* workspace = nullptr;
};

TEST_F(Workspace, HeaderShowsTitleCountAndCleanedMarkAndUndoPutsTheCuesBack) {
  ground.load({{1, 0, 900, "嗯，好的。"}, {2, 1000, 1900, "那个，开始吧。"}});
  EXPECT_TRUE(labels().contains(QStringLiteral("字幕校对")));
  EXPECT_TRUE(labels().contains(QStringLiteral("2 条")));
  EXPECT_EQ(visibleButton(workspace->cueList(), QStringLiteral("撤销修改")), nullptr);
  EXPECT_FALSE(showsEmptyState());

  ground.model.clean();
  // Pending events are run before the header is read, so that updates queued by the model's change
  // have reached the widgets.
  processEvents();
  QAbstractButton* undo = visibleButton(workspace->cueList(), QStringLiteral("撤销修改"));
  ASSERT_NE(undo, nullptr);
  EXPECT_EQ(undo->toolTip(), QStringLiteral("撤销最近一次文字修改"));
  // The mark is looked for by its tooltip, because labels() returns only texts and leaves out
  // labels that have none.
  bool markShown = false;
  for (QLabel* label : workspace->cueList().findChildren<QLabel*>())
    markShown = markShown || (label->isVisible() && label->toolTip() == QStringLiteral("已清理"));
  EXPECT_TRUE(markShown);

  // One undo uses up the only change there was, so the original text returns and the button
  // disappears again.
  click(*undo);
  EXPECT_EQ(ground.model.message(), "已撤销");
  EXPECT_EQ(ground.model.items()[0].text, "嗯，好的。");
  EXPECT_EQ(visibleButton(workspace->cueList(), QStringLiteral("撤销修改")), nullptr);
}

// The pixel of the button's symbol (the columns left of its title), drawn over the window's
// background, nearest to the colour, as the sum of the differences of its components.
int symbolDistance(QAbstractButton& button, const QColor& colour) {
  // The image has no alpha channel and starts filled with the window's background, so
  // half-transparent parts of the symbol are blended as they are on screen.
  QImage image(button.size(), QImage::Format_RGB32);
  image.fill(KSTTheme::background());
  {
    QPainter painter(&image);
    painter.drawPixmap(0, 0, button.grab());
  }
  // Three columns beyond the icon's width allow for a small margin in front of it: a 16 px icon
  // gives columns 0 to 18. The image's own width is the upper limit.
  const int columns = std::min(image.width(), button.iconSize().width() + 3);
  // 765 is the largest possible distance, black against white, so the first pixel compared can
  // only keep or lower it.
  int nearest = 3 * 255;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < columns; ++x) {
      const QColor seen = image.pixelColor(x, y);
      nearest = std::min(nearest, std::abs(seen.red() - colour.red()) + std::abs(seen.green() - colour.green()) +
                                      std::abs(seen.blue() - colour.blue()));
    }
  }
  return nearest;
}

TEST_F(Workspace, TheUndoAndExportSymbolsAreDrawnInTheirTitlesColours) {
  ground.load({{1, 0, 900, "嗯，好的。"}});
  ground.model.clean();
  processEvents();
  QAbstractButton* undo = visibleButton(workspace->cueList(), QStringLiteral("撤销修改"));
  ASSERT_NE(undo, nullptr);
  // The secondary colour drawn over the dark window.
  const QColor secondary = KSTTheme::secondaryLabel();
  // A grabbed pixel already has the translucent label colour mixed with the background, so the
  // expected colour is mixed the same way, component by component. A base of 0.2, a label of 1.0
  // and an alpha of 0.5 give 0.2 + 0.8 × 0.5 = 0.6.
  const QColor& base = KSTTheme::background();
  const double alpha = secondary.alphaF();
  const QColor undoColour = QColor::fromRgbF(float(base.redF() + (secondary.redF() - base.redF()) * alpha),
                                             float(base.greenF() + (secondary.greenF() - base.greenF()) * alpha),
                                             float(base.blueF() + (secondary.blueF() - base.blueF()) * alpha));
  // 24 is summed over three components, about 8 for each, which leaves room for rounding and
  // smoothed edges while a clearly different colour still fails.
  EXPECT_LE(symbolDistance(*undo, undoColour), 24);
  EXPECT_LE(symbolDistance(workspace->dragStrip().exportButton(), loomAccent()), 24);
}

TEST_F(Workspace, TracksGiveThePickerTheTitleAndOneCardEach) {
  ground.load(testing::bilingualCues(3));
  ASSERT_EQ(workspace->dragStrip().cards().size(), 1u);
  // Before the split the one card stands for the whole list, which is expressed as no track ID.
  EXPECT_EQ(workspace->dragStrip().cards()[0]->trackID(), std::nullopt);

  ground.model.separateLanguages();
  processEvents();
  ASSERT_EQ(ground.model.tracks().size(), 2u);
  // Both tracks are copied, because their labels and IDs are still compared after the model's
  // tracks and selection have changed.
  const SubtitleTrack first = ground.model.tracks()[0];
  const SubtitleTrack second = ground.model.tracks()[1];
  EXPECT_TRUE(labels().contains(QString::fromStdString(first.label) + QStringLiteral("校对")));
  QAbstractButton* firstSegment = visibleButton(workspace->cueList(), QString::fromStdString(first.label));
  QAbstractButton* secondSegment = visibleButton(workspace->cueList(), QString::fromStdString(second.label));
  ASSERT_NE(firstSegment, nullptr);
  ASSERT_NE(secondSegment, nullptr);
  EXPECT_TRUE(firstSegment->isChecked());
  EXPECT_FALSE(secondSegment->isChecked());
  // The width belongs to the picker that holds the segments: 160 px for two, 80 each, and 210 px
  // for three, 70 each, as checked at the end.
  EXPECT_EQ(firstSegment->parentWidget()->width(), 160);
  ASSERT_EQ(workspace->dragStrip().cards().size(), 2u);
  EXPECT_EQ(workspace->dragStrip().cards()[1]->trackID(), second.id);

  // Choosing the other segment shows its cues from the top; choosing it again changes nothing.
  CueListView& list = workspace->cueList().list();
  click(*secondSegment);
  EXPECT_EQ(ground.model.selectedTrackID(), second.id);
  EXPECT_TRUE(secondSegment->isChecked());
  EXPECT_FALSE(firstSegment->isChecked());
  EXPECT_TRUE(labels().contains(QString::fromStdString(second.label) + QStringLiteral("校对")));
  EXPECT_EQ(list.model()->index(0, 0).data().toString(), QStringLiteral("This is cue 1"));
  // A marker message: if the second click on the same segment made the model report anything, the
  // marker would be overwritten. The segment must also stay checked, where a plain checkable
  // button would switch itself off.
  ground.model.setMessage("保持");
  click(*secondSegment);
  EXPECT_EQ(ground.model.message(), "保持");
  EXPECT_TRUE(secondSegment->isChecked());

  // No selection: no segment is on and the title is the plain one.
  ground.model.setSelectedTrackID(std::nullopt);
  processEvents();
  EXPECT_FALSE(firstSegment->isChecked());
  EXPECT_FALSE(secondSegment->isChecked());
  EXPECT_TRUE(labels().contains(QStringLiteral("字幕校对")));

  // Three tracks widen the picker.
  std::vector<SubtitleTrack> three = ground.model.tracks();
  // A track made by default has no cues, which is what leaves its card disabled below.
  SubtitleTrack extra;
  extra.label = "待归类";
  three.push_back(extra);
  ground.model.setTracks(three);
  processEvents();
  EXPECT_EQ(visibleButton(workspace->cueList(), QStringLiteral("待归类"))->parentWidget()->width(), 210);
  EXPECT_EQ(workspace->dragStrip().cards().size(), 3u);
  EXPECT_FALSE(workspace->dragStrip().cards()[2]->isEnabled());  // a track without cues
}

TEST_F(Workspace, AnEmptyListShowsNoCuesAndDisablesTheExportAndTheCard) {
  ground.load({});
  EXPECT_TRUE(showsEmptyState());
  EXPECT_TRUE(labels().contains(QStringLiteral("无字幕")));
  EXPECT_TRUE(labels().contains(QStringLiteral("0 条")));
  EXPECT_FALSE(workspace->dragStrip().exportButton().isEnabled());
  EXPECT_FALSE(workspace->dragStrip().cards()[0]->isEnabled());
  EXPECT_EQ(workspace->dragStrip().cards()[0]->labelText(), QStringLiteral("↗  拖回 FCP 时间线    ·    0 条字幕"));

  // Cues given straight to the model, without another load, must bring back the list and enable
  // both the button and the card.
  ground.model.setItems(testing::chineseCues(1));
  processEvents();
  EXPECT_FALSE(showsEmptyState());
  EXPECT_TRUE(workspace->dragStrip().exportButton().isEnabled());
  EXPECT_TRUE(workspace->dragStrip().cards()[0]->isEnabled());
}

TEST_F(Workspace, MovingTheOnlyCueFadesItsCardAndEnablesTheTargets) {
  ground.load(testing::bilingualCues(1));
  ground.model.separateLanguages();
  processEvents();
  const SubtitleTrack english = ground.model.tracks()[1];
  // One bilingual cue gives each track a single cue. Moving it out of the selected first track
  // leaves that track empty, so the list shows its empty state and only the second card can still
  // be dragged.
  ground.model.moveCue(0, english.id);
  processEvents();
  EXPECT_TRUE(showsEmptyState());
  const std::vector<DragSubtitleCard*>& cards = workspace->dragStrip().cards();
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_FALSE(cards[0]->isEnabled());
  EXPECT_TRUE(cards[1]->isEnabled());
}

TEST_F(Workspace, ExportWritesTheLiveCuesWhereTheSavePanelSays) {
  ground.load(testing::chineseCues(2));
  const std::filesystem::path file = ground.exchange.folder() / "导出.srt";
  // The answer has to be queued before the click, because the click opens the panel and the panel
  // takes its answer from this queue.
  ground.exchange.files.answers.push_back(file);
  click(workspace->dragStrip().exportButton());
  ASSERT_EQ(ground.exchange.files.savePanels.size(), 1u);
  EXPECT_EQ(ground.exchange.files.savePanels[0].allowedTypes, std::vector<FileType>{FileType::srt});
  // The expected text is serialized from the model's current cues, so the file must match them
  // byte for byte.
  EXPECT_EQ(testing::readFile(file), SRT::serialize(ground.model.items()));
  EXPECT_EQ(ground.model.message(), "已导出“字幕”SRT");

  // A cancelled panel writes nothing and says nothing new; an unwritable place shows the error.
  ground.model.setMessage("");
  // The one queued answer was used by the first export, so this panel finds none and counts as
  // cancelled.
  click(workspace->dragStrip().exportButton());
  EXPECT_EQ(ground.model.message(), "");
  // The folder "missing" is never created, so the file cannot be opened for writing and the model
  // must report a failure.
  ground.exchange.files.answers.push_back(ground.exchange.folder() / "missing" / "x.srt");
  click(workspace->dragStrip().exportButton());
  EXPECT_TRUE(ground.model.failure().has_value());
}

TEST_F(Workspace, ExportLeavesACueBeingEditedInItsEditor) {
  ground.load(testing::chineseCues(2));
  CueListView& list = workspace->cueList().list();
  const QRect row = list.visualRect(list.model()->index(1, 0));
  // The row's rectangle and the click share the viewport's coordinates; an x just right of
  // textLeft lands in the cue's text, which opens the editor.
  click(*list.viewport(), QPoint(CueListDelegate::textLeft + 10, row.center().y()));
  ASSERT_NE(list.editor(), nullptr);
  // No answer is queued, so the panel is cancelled. What matters is that the click on the export
  // button neither closes the editor nor clears the focused row.
  click(workspace->dragStrip().exportButton());
  EXPECT_EQ(ground.state.focusedRow(), 1);
  EXPECT_NE(list.editor(), nullptr);
}

}  // namespace
}  // namespace cueloom
