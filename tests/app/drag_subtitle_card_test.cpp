// The drag card with its drag replaced by a scripted one: the payload offered under exactly the FCP
// types, built once per press; the card's text; the messages for a drop and for no drop; the raise
// after the drag; the refused payload of a closed track; and the log of the transfer.
#include "app/drag_subtitle_card.h"

#include <gtest/gtest.h>

#include <QDrag>
#include <QMimeData>
#include <QPixmap>
#include <QTest>

#include "app/kst_theme.h"
#include "app/support/workspace_ground.h"
#include "model/loom_model.h"

namespace cueloom {
namespace {

using testing::processEvents;

// What the scripted drag saw, and the action it ends with.
struct ScriptedDrag {
  Qt::DropAction ending = Qt::CopyAction;
  int runs = 0;
  QStringList formats;
  std::vector<QByteArray> payloads;
  QSize image;
  QPixmap picture;
  QPoint hotSpot;
  bool inProgressDuringDrag = false;
};

// Messages of the drag's log category.
QStringList* logged = nullptr;
void collect(QtMsgType, const QMessageLogContext& context, const QString& message) {
  if (logged != nullptr && QLatin1String(context.category) == QLatin1String("local.cueloom.workflow.DragTransfer"))
    logged->append(message);
}

class DragCard : public ::testing::Test {
 protected:
  void SetUp() override {
    ground.load(testing::bilingualCues(4));
    card = new DragSubtitleCard(ground.model, std::nullopt);
    card->setFixedHeight(68);
    card->setDragRunner([this](QDrag& running) {
      ++drag.runs;
      drag.formats = running.mimeData()->formats();
      drag.payloads.clear();
      for (const QString& format : drag.formats) drag.payloads.push_back(running.mimeData()->data(format));
      drag.image = running.pixmap().deviceIndependentSize().toSize();
      drag.picture = running.pixmap();
      drag.hotSpot = running.hotSpot();
      drag.inProgressDuringDrag = ground.model.subtitleDragInProgress();
      return drag.ending;
    });
    ground.show(card, QSize(480, 68));
    ground.model.setRaisePinnedWindow([this] { ++raised; });
    logged = &log;
    previousHandler = qInstallMessageHandler(collect);
  }
  void TearDown() override {
    qInstallMessageHandler(previousHandler);
    logged = nullptr;
  }

  // A press on the card, `moves` pointer movements with the button held, and the release.
  void dragCard(int moves) {
    QWindow* window = ground.window.windowHandle();
    const QPoint start = card->mapTo(&ground.window, QPoint(40, 30));
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, start);
    for (int i = 1; i <= moves; ++i) QTest::mouseMove(window, start + QPoint(4 * i, 2 * i));
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, start + QPoint(4 * moves, 2 * moves));
  }

  testing::WindowGround ground;
  DragSubtitleCard* card = nullptr;
  ScriptedDrag drag;
  int raised = 0;
  QStringList log;
  QtMessageHandler previousHandler = nullptr;
};

QStringList fcpFormats() {
  QStringList formats;
  for (const std::string& type : LoomModel::fcpTypes()) formats << QString::fromStdString(type);
  return formats;
}

TEST_F(DragCard, ADropOffersThePayloadUnderTheEightFcpTypesOnceAndRaisesAfterwards) {
  EXPECT_EQ(card->labelText(), QStringLiteral("↗  拖回 FCP 时间线    ·    4 条字幕"));
  EXPECT_EQ(card->cursor().shape(), Qt::OpenHandCursor);
  EXPECT_EQ(card->toolTip(), QStringLiteral("拖入 FCP 时间线，生成可独立编辑的字幕片段"));

  // The raise is queued: it has not run yet when the drag's end shows its message.
  int raisedAtMessage = -1;
  QObject::connect(&ground.model, &LoomModel::messageChanged, card, [&] { raisedAtMessage = raised; });
  dragCard(6);
  ASSERT_EQ(drag.runs, 1);
  EXPECT_EQ(drag.formats, fcpFormats());
  ASSERT_EQ(drag.formats.size(), 8);
  const std::optional<std::string> expected = ground.model.payload(std::nullopt);
  ASSERT_TRUE(expected.has_value());
  for (const QByteArray& bytes : drag.payloads) EXPECT_EQ(bytes.toStdString(), *expected);
  EXPECT_TRUE(drag.inProgressDuringDrag);
  EXPECT_FALSE(ground.model.subtitleDragInProgress());
  EXPECT_EQ(drag.image, card->size());
  EXPECT_EQ(drag.hotSpot, QPoint(card->width() / 2, card->height() / 2));
  EXPECT_EQ(ground.model.message(), "已发送字幕片段，请在 FCP 中检查位置");

  EXPECT_EQ(raisedAtMessage, 0);
  processEvents();
  EXPECT_EQ(raised, 1);

  ASSERT_EQ(log.size(), 3);
  EXPECT_EQ(log[0], QStringLiteral("Begin subtitle drag: cues=4 bytes=%1").arg(expected->size()));
  EXPECT_EQ(log[1], QStringLiteral("End subtitle drag: operation=1"));
  EXPECT_EQ(log[2], QStringLiteral("Subtitle drag window stayed still: true"));

  // A press that never moves starts nothing.
  QTest::mouseClick(ground.window.windowHandle(), Qt::LeftButton, Qt::NoModifier, card->mapTo(&ground.window, QPoint(20, 20)));
  EXPECT_EQ(drag.runs, 1);
}

TEST_F(DragCard, ADragReleasedNowhereSaysSoAndStillRaises) {
  drag.ending = Qt::IgnoreAction;
  ground.model.setFailure(std::string("旧的错误"));
  dragCard(3);
  ASSERT_EQ(drag.runs, 1);
  EXPECT_EQ(ground.model.message(), "未放入时间线，请把字幕卡片拖到 FCP 时间线区域");
  EXPECT_EQ(ground.model.failure(), std::nullopt);  // cleared by the payload that started the drag
  processEvents();
  EXPECT_EQ(raised, 1);
  EXPECT_TRUE(log.contains(QStringLiteral("End subtitle drag: operation=0")));
}

TEST_F(DragCard, AClosedTracksCardStartsNoDragAndAsksAgainOnEveryMove) {
  card->setTrackID(Uuid::random());
  processEvents();
  dragCard(4);
  EXPECT_EQ(drag.runs, 0);
  EXPECT_FALSE(ground.model.subtitleDragInProgress());
  EXPECT_EQ(ground.model.failure(), std::optional<std::string>("该语言组已关闭，请重新拖动字幕卡片"));
  EXPECT_TRUE(log.isEmpty());
  processEvents();
  EXPECT_EQ(raised, 0);
}

TEST_F(DragCard, ATrackCardNamesItsTrackAndFollowsItsCues) {
  ground.model.separateLanguages();
  processEvents();
  ASSERT_EQ(ground.model.tracks().size(), 2u);
  const SubtitleTrack english = ground.model.tracks()[1];
  card->setTrackID(english.id);
  EXPECT_EQ(card->labelText(), QStringLiteral("↗  ") + QString::fromStdString(english.label) + QStringLiteral(" · 4 条"));

  // The card follows its track's cues at the next model change, selected or not, and its drag hands
  // over that track.
  ground.model.setItems(testing::chineseCues(2));
  ground.model.selectTrack(english.id);
  processEvents();
  EXPECT_EQ(card->labelText(), QStringLiteral("↗  ") + QString::fromStdString(english.label) + QStringLiteral(" · 4 条"));
  ground.model.setItems(testing::chineseCues(3));
  processEvents();
  EXPECT_EQ(card->cueCount(), 3);
  dragCard(2);
  ASSERT_EQ(drag.runs, 1);
  EXPECT_EQ(drag.payloads[0].toStdString(), *ground.model.payload(english.id));
}

// The rows of the picture that hold the label's ink (pixels much lighter than the card behind it), and
// its rightmost such column.
struct Ink {
  int top = -1, bottom = -1, right = -1;
};
Ink inkOf(const QImage& image) {
  Ink ink;
  const int background = image.pixelColor(image.width() / 2, 2).lightness();
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixelColor(x, y).alpha() == 255 && image.pixelColor(x, y).lightness() > background + 80) {
        if (ink.top < 0) ink.top = y;
        ink.bottom = y;
        ink.right = std::max(ink.right, x);
      }
  return ink;
}

// With three track cards each card is narrow; the drag image still shows its whole label, on one line
// with room on both sides, centred on the pointer.
TEST_F(DragCard, TheDragImageOfANarrowCardShowsItsWholeLabel) {
  ground.load(testing::chineseCues(12));
  card->setFixedWidth(150);
  processEvents();
  dragCard(3);
  ASSERT_EQ(drag.runs, 1);
  const QString label = QStringLiteral("KESTRAN 织言台 · 12 条字幕");
  const int advance = QFontMetrics(systemFont(15)).horizontalAdvance(label);
  EXPECT_GE(drag.image.width(), advance + 32) << "the label does not fit the image";
  EXPECT_EQ(drag.image.height(), card->height());
  EXPECT_EQ(drag.hotSpot, QPoint(drag.image.width() / 2, drag.image.height() / 2));
  const QImage image = drag.picture.toImage().scaled(drag.image);
  const Ink ink = inkOf(image);
  ASSERT_GE(ink.top, 0) << "no label drawn";
  EXPECT_LE(ink.bottom - ink.top, QFontMetrics(systemFont(15)).height()) << "the label wraps";
  EXPECT_LT(ink.bottom, image.height() - 12) << "the label is cut at the bottom";
  EXPECT_LE(ink.right, image.width() - 16) << "the label runs to the edge";
}

}  // namespace
}  // namespace cueloom
