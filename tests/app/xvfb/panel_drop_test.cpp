// A file dragged from another program onto the panel's import area, over a real X server: the drag
// goes through the X drag-and-drop protocol between two processes, as from a file manager. The second
// process is this test program itself, started with the filter of the source test and told in its
// environment which file to drag, where to release it and what answer to expect.
#include <gtest/gtest.h>

#include <QDrag>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <QWindow>
#include <cstdlib>

#include "app/loom_panel.h"
#include "app/qt_text.h"
#include "app/unified_import_area.h"
#include "support/exchange_ground.h"
#include "support/gui/window_waits.h"

namespace cueloom {
namespace {

namespace fs = std::filesystem;

constexpr char kFileVariable[] = "CUELOOM_DRAG_FILE";
constexpr char kPointVariable[] = "CUELOOM_DRAG_TO";
constexpr char kAnswerVariable[] = "CUELOOM_DRAG_ANSWER";

// The source: a small window at the top left that drags the file, the pointer moved by synthesised
// events from inside the drag's own loop, to the given point of the screen, where it is released.
TEST(PanelDropSource, DragsTheFileToThePoint) {
  const char* file = std::getenv(kFileVariable);
  if (file == nullptr) GTEST_SKIP() << "runs only as the drag source of the drop test";
  const QStringList point = QString::fromUtf8(std::getenv(kPointVariable)).split(QLatin1Char(','));
  ASSERT_EQ(point.size(), 2);
  const QPoint target(point[0].toInt(), point[1].toInt());

  QWidget source;
  source.setGeometry(20, 20, 120, 120);
  source.show();
  ASSERT_TRUE(testing::exposed(source));
  QWindow* window = source.windowHandle();
  const QPoint start(60, 60);
  QTest::mousePress(window, Qt::LeftButton, {}, start);

  auto* mime = new QMimeData;
  mime->setUrls({QUrl::fromLocalFile(QString::fromUtf8(file))});
  // Qt deletes the drag itself, later, once it has run.
  auto* drag = new QDrag(&source);
  drag->setMimeData(mime);
  // The gesture, step by step while the drag runs: towards the target, a pause there for its answer,
  // then the release.
  const QPoint relative = target - source.mapToGlobal(QPoint(0, 0));
  int step = 0;
  QTimer gesture;
  QObject::connect(&gesture, &QTimer::timeout, [&] {
    ++step;
    if (step <= 5) {
      QTest::mouseMove(window, start + (relative - start) * step / 5);
    } else if (step <= 8) {
      QTest::mouseMove(window, relative + QPoint(step - 6, 0));
    } else {
      gesture.stop();
      QTest::mouseRelease(window, Qt::LeftButton, {}, relative + QPoint(2, 0));
    }
  });
  gesture.start(60);
  const Qt::DropAction result = drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);
  const QString expected = QString::fromUtf8(std::getenv(kAnswerVariable));
  // The target reads the dropped data from this program after the release: it keeps answering a while.
  QTest::qWait(1500);
  EXPECT_EQ(result, expected == QLatin1String("copy") ? Qt::CopyAction : Qt::IgnoreAction);
}

class PanelDropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    model_ = &ground_.start();
    srt_ = ground_.folder() / "Talk.srt";
    testing::writeFile(srt_,
                       "1\n00:00:01,000 --> 00:00:02,500\n大家好\n\n"
                       "2\n00:00:03,000 --> 00:00:04,000\n欢迎收看\n");
    panel_ = std::make_unique<LoomPanel>(*model_, nullptr);
    panel_->setGeometry(400, 60, 640, 790);
    panel_->show();
    ASSERT_TRUE(testing::exposed(*panel_));
    testing::finishTurn();
  }
  void TearDown() override {
    panel_.reset();
    model_->waitForDraftWrites();
  }

  // Runs the drag source to the import area's centre and waits for it to end; its exit status.
  int dragFromAnotherProgram(const char* answer) {
    UnifiedImportArea* area = panel_->importArea();
    const QPoint centre = area->mapToGlobal(area->rect().center());
    QProcess source;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kFileVariable), qs(srt_));
    environment.insert(QString::fromLatin1(kPointVariable), QStringLiteral("%1,%2").arg(centre.x()).arg(centre.y()));
    environment.insert(QString::fromLatin1(kAnswerVariable), QString::fromLatin1(answer));
    source.setProcessEnvironment(environment);
    source.setProcessChannelMode(QProcess::MergedChannels);
    source.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_filter=PanelDropSource.DragsTheFileToThePoint")});
    EXPECT_TRUE(source.waitForStarted(5000));
    // The drop arrives through this program's own event loop, so it keeps running meanwhile.
    const bool ended = QTest::qWaitFor([&] { return source.state() == QProcess::NotRunning; }, 30000);
    if (!ended) {
      source.kill();
      source.waitForFinished(5000);
    }
    testing::finishTurn();
    const QByteArray output = source.readAll();
    EXPECT_TRUE(ended) << output.toStdString();
    EXPECT_EQ(source.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    return source.exitCode();
  }

  testing::ExchangeGround ground_;
  LoomModel* model_ = nullptr;
  fs::path srt_;
  std::unique_ptr<LoomPanel> panel_;
};

// Keeps what a drop on a widget carried.
class DropRecorder final : public QObject {
 public:
  QStringList formats;
  QList<QUrl> urls;
  QByteArray uriList;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Drop) {
      const QMimeData* mime = static_cast<QDropEvent*>(event)->mimeData();
      formats = mime->formats();
      urls = mime->urls();
      uriList = mime->data(QStringLiteral("text/uri-list"));
    }
    return false;
  }
};

TEST_F(PanelDropTest, AFileDroppedFromAnotherProgramLoads) {
  DropRecorder recorder;
  panel_->importArea()->installEventFilter(&recorder);
  dragFromAnotherProgram("copy");
  EXPECT_EQ(recorder.urls, QList<QUrl>{QUrl::fromLocalFile(qs(srt_))})
      << recorder.formats.join(QLatin1Char(' ')).toStdString() << " / " << recorder.uriList.toStdString();
  EXPECT_EQ(model_->source(), "Talk.srt");
  EXPECT_EQ(model_->items().size(), 2u);
  EXPECT_EQ(model_->failure(), std::nullopt);
  EXPECT_EQ(panel_->importArea()->detail(), QStringLiteral("当前：Talk.srt  ·  3840 × 2160 · 30 fps"));
}

TEST_F(PanelDropTest, WhileAJobRunsTheDropIsRefusedWithoutAWord) {
  model_->setAiBusy(true);
  testing::finishTurn();
  dragFromAnotherProgram("ignore");
  EXPECT_EQ(model_->source(), "");
  EXPECT_EQ(model_->failure(), std::nullopt);
  model_->setAiBusy(false);
}

}  // namespace
}  // namespace cueloom
