// A real drag from the card to a second program on a real X server: the eight FCP types arrive in
// order with the same bytes, which are a valid FCPXML document; a release over empty screen ends as
// no drop.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/drag_subtitle_card.h"
#include "app/support/workspace_ground.h"
#include "model/loom_model.h"
#include "support/fcpxml_reference.h"
#include "support/gui/window_waits.h"

namespace cueloom {
namespace {

using testing::processEvents;

class RealDrag : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    ground.load(testing::bilingualCues(5));
    card = new DragSubtitleCard(ground.model, std::nullopt);
    card->setFixedHeight(68);
    ground.window.move(40, 40);
    ground.show(card, QSize(480, 68));
    ASSERT_TRUE(testing::exposed(ground.window));
    card->setDragRunner([this](QDrag& drag) {
      const Qt::DropAction action = DragSubtitleCard::systemDrag()(drag);
      ended = action;
      return action;
    });
    ground.model.setRaisePinnedWindow([this] { ++raised; });
  }
  void TearDown() override {
    if (target.state() != QProcess::NotRunning) {
      target.kill();  // this test's own process, by its id
      target.waitForFinished(3000);
    }
  }

  // Starts the drop target and gives the centre of its window on the screen.
  ::testing::AssertionResult startTarget(QPoint& centre) {
    target.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    target.start(QStringLiteral(CUELOOM_DROP_TARGET), {folder.path()});
    QByteArray line;
    const ::testing::AssertionResult ready = testing::waitFor(
        "the drop target to say it is ready",
        [&] {
          while (target.canReadLine() && !line.startsWith("ready")) line = target.readLine();
          return line.startsWith("ready") || target.state() == QProcess::NotRunning;
        },
        [&] {
          return "its last line \"" + line.trimmed().toStdString() + "\", state " +
                 std::to_string(target.state());
        });
    if (!ready) return ready;
    const QList<QByteArray> parts = line.trimmed().split(' ');
    if (parts.size() != 5)
      return ::testing::AssertionFailure()
             << "the drop target said \"" << line.trimmed().toStdString() << "\"";
    centre = QRect(parts[1].toInt(), parts[2].toInt(), parts[3].toInt(), parts[4].toInt()).center();
    return ::testing::AssertionSuccess();
  }

  // Presses the card and moves the pointer, step by step, to the screen point and releases there;
  // the steps after the first run inside the drag's own event loop.
  void dragTo(QPoint screen) {
    QWindow* window = ground.window.windowHandle();
    const QPoint start = card->mapTo(&ground.window, QPoint(60, 34));
    const QPoint end = screen - ground.window.mapToGlobal(QPoint(0, 0));
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, start);
    constexpr int steps = 12;
    for (int i = 1; i <= steps; ++i) {
      QTimer::singleShot(60 * i, window, [=] { QTest::mouseMove(window, start + (end - start) * i / steps); });
    }
    QTimer::singleShot(60 * steps + 300, window, [=] { QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, end); });
    QTest::mouseMove(window, start + QPoint(3, 0));  // the first move starts the drag and returns at its end
    EXPECT_TRUE(testing::waitFor("the drag to end", [&] { return ended.has_value(); }));
  }

  QTemporaryDir folder;
  testing::WindowGround ground;
  DragSubtitleCard* card = nullptr;
  QProcess target;
  std::optional<Qt::DropAction> ended;
  int raised = 0;
};

TEST_F(RealDrag, TheSecondProgramReceivesTheEightTypesInOrderWithTheSameValidBytes) {
  QPoint centre;
  ASSERT_TRUE(startTarget(centre));
  dragTo(centre);
  ASSERT_EQ(ended, Qt::CopyAction);
  EXPECT_EQ(ground.model.message(), "已发送字幕片段，请在 FCP 中检查位置");
  EXPECT_FALSE(ground.model.subtitleDragInProgress());
  EXPECT_TRUE(testing::waitFor(
      "the pinned window raised once", [&] { return raised == 1; },
      [&] { return "raised " + std::to_string(raised) + " times"; }));
  // The target reads the bytes from this program after the drop: the event loop must keep running.
  ASSERT_TRUE(testing::waitFor("the drop target to end after the drop",
                               [&] { return target.state() == QProcess::NotRunning; }));

  QFile list(folder.filePath(QStringLiteral("formats")));
  ASSERT_TRUE(list.open(QIODevice::ReadOnly));
  QStringList expected;
  for (const std::string& type : LoomModel::fcpTypes()) expected << QString::fromStdString(type);
  EXPECT_EQ(QString::fromUtf8(list.readAll()).split(QLatin1Char('\n')), expected);

  const std::optional<std::string> payload = ground.model.payload(std::nullopt);
  ASSERT_TRUE(payload.has_value());
  for (int i = 0; i < expected.size(); ++i) {
    QFile bytes(folder.filePath(QStringLiteral("%1.bin").arg(i)));
    ASSERT_TRUE(bytes.open(QIODevice::ReadOnly)) << i;
    EXPECT_EQ(bytes.readAll().toStdString(), *payload) << expected[i].toStdString();
  }

  if (!reference::fcpxmlDtdAvailable()) GTEST_SKIP() << "no FCPXML document type here to check the bytes against";
  QProcess lint;
  lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--dtdvalid"),
                                         QString::fromStdString(reference::fcpxmlDtd().string()),
                                         folder.filePath(QStringLiteral("0.bin"))});
  ASSERT_TRUE(lint.waitForFinished(20000));
  EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();
}

TEST_F(RealDrag, AReleaseOverEmptyScreenIsNoDrop) {
  dragTo(QPoint(1700, 1000));
  EXPECT_EQ(ended, Qt::IgnoreAction);
  EXPECT_EQ(ground.model.message(), "未放入时间线，请把字幕卡片拖到 FCP 时间线区域");
  EXPECT_FALSE(ground.model.subtitleDragInProgress());
  EXPECT_TRUE(testing::waitFor(
      "the pinned window raised once", [&] { return raised == 1; },
      [&] { return "raised " + std::to_string(raised) + " times"; }));
}

}  // namespace
}  // namespace cueloom
