// Pictures of the cue workspace for review: a loaded list, and the split tracks with a cue being
// edited. Written to build/screenshots; nothing is compared.
#include <gtest/gtest.h>

#include <QDrag>
#include <QPainter>
#include <QTest>
#include <QWindow>

#include "app/cue_list_delegate.h"
#include "app/cue_list_panel.h"
#include "app/cue_list_view.h"
#include "app/cue_workspace.h"
#include "app/drag_strip.h"
#include "app/drag_subtitle_card.h"
#include "app/support/workspace_ground.h"
#include "model/loom_model.h"
#include "support/gui/screenshot.h"

namespace cueloom {
namespace {

// Each cue holds a Chinese line and an English one, which separateLanguages() later splits into
// two tracks. The third is long enough to show wrapping, and the last two starts, 62345 and
// 3600000 ms, show a time without and with an hour.
std::vector<Subtitle> interview() {
  return {{1, 0, 2400, "大家好，欢迎来到今天的节目。\nHello everyone, welcome to today's show."},
          {2, 2500, 5100, "嗯，我们今天聊一聊字幕的制作。\nUm, today we talk about making subtitles."},
          {3, 5200, 8000, "这一段比较长，用来看一看换行以后的样子，是不是还能对齐。\nThis line is longer, to see how wrapped lines still line up."},
          {4, 8100, 9900, "好的。\nOkay."},
          {5, 62345, 64000, "一分钟以后的一句。\nA line after one minute."},
          {6, 3600000, 3602000, "一个小时整。\nExactly one hour."}};
}

TEST(CueWorkspaceScreenshot, LoadedListAndSplitTracksWithAnOpenEditor) {
  testing::WindowGround ground;
  auto* workspace = new CueWorkspace(ground.model, ground.state);
  ground.show(workspace, QSize(640, 720));
  ground.load(interview());
  // Set before clean(), which then runs with punctuation removal switched off.
  ground.model.setRemovePunctuation(false);
  ground.model.clean();
  testing::processEvents();
  // The picture itself is not judged; the test fails only if no file name comes back.
  EXPECT_FALSE(testing::saveScreenshot(ground.window, QStringLiteral("cue_workspace_loaded")).isEmpty());

  ground.model.separateLanguages();
  testing::processEvents();
  ASSERT_EQ(ground.model.tracks().size(), 2u);
  CueListView& list = workspace->cueList().list();
  const QRect row = list.visualRect(list.model()->index(2, 0));
  // Fourteen pixels below the row's top aims at its first text line, however tall the wrapped row
  // is.
  testing::click(*list.viewport(), QPoint(CueListDelegate::textLeft + 30, row.top() + 14));
  ASSERT_NE(list.editor(), nullptr);
  QTest::keyClicks(list.editor(), QStringLiteral(" ok"));
  testing::processEvents();
  EXPECT_FALSE(testing::saveScreenshot(ground.window, QStringLiteral("cue_workspace_tracks_editing")).isEmpty());
}

// Three track cards share the strip's width; the drag image of one of them, drawn where the pointer
// holds it, shows its whole label. The picture is the window with the image over it.
TEST(CueWorkspaceScreenshot, TheDragImageOfOneOfThreeTrackCards) {
  testing::WindowGround ground;
  auto* workspace = new CueWorkspace(ground.model, ground.state);
  ground.show(workspace, QSize(560, 650));
  std::vector<Subtitle> cues = interview();
  // The Japanese line in this cue gives the third track, which the assertion below requires.
  cues.push_back({7, 10000, 11000, "大家好。\nHello.\nありがとう。"});
  ground.load(cues);
  ground.model.separateLanguages();
  testing::processEvents();
  ASSERT_EQ(ground.model.tracks().size(), 3u);
  const std::vector<DragSubtitleCard*>& cards = workspace->dragStrip().cards();
  ASSERT_EQ(cards.size(), 3u);
  DragSubtitleCard* card = cards[1];
  QPixmap image;
  QPoint hotSpot;
  // Stands in for running the drag, so the test does not wait for a real drop. The image and hot
  // spot are copied out while the drag object is at hand.
  card->setDragRunner([&](QDrag& drag) {
    image = drag.pixmap();
    hotSpot = drag.hotSpot();
    return Qt::CopyAction;
  });
  QWindow* window = ground.window.windowHandle();
  const QPoint start = card->mapTo(&ground.window, card->rect().center());
  QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, start);
  // A move of 120 pixels is well past the distance at which Qt's default settings count a press as
  // a drag.
  QTest::mouseMove(window, start + QPoint(0, -120));
  QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, start + QPoint(0, -120));
  ASSERT_FALSE(image.isNull());
  // Compared in device-independent pixels, because on a scaled screen the pixmap has more pixels
  // than the widget's width suggests.
  EXPECT_GT(image.deviceIndependentSize().width(), card->width()) << "the label is wider than the card";

  QPixmap picture = ground.window.grab();
  {
    // The painter has to end before the pixmap is saved, hence the inner block.
    QPainter painter(&picture);
    painter.setOpacity(0.9);
    // The hot spot is the pointer's place within the image, so subtracting it gives the top left
    // corner: a pointer at (280, 500) and a hot spot of (40, 16) draw from (240, 484).
    painter.drawPixmap(start + QPoint(0, -120) - hotSpot, image);
  }
  EXPECT_FALSE(testing::saveScreenshot(picture, QStringLiteral("cue_workspace_drag_image")).isEmpty());
}

}  // namespace
}  // namespace cueloom
