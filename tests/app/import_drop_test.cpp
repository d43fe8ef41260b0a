// The two import targets: what they show, their answer to drags sent as the platform sends them
// (enter, moves, drop), what the model then says, and the click on the large area.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/file_drop_area.h"
#include "app/mime_drop_data.h"
#include "app/qt_text.h"
#include "app/unified_import_area.h"
#include "model/loom_model.h"
#include "support/model_ground.h"
#include "support/talk_srt.h"

namespace cueloom {
namespace {

namespace fs = std::filesystem;
using testing::finishTurn;
using testing::kTalk;
using testing::writeFile;

// An FCPXML project at 25 fps, 1920 × 1080, without audio.
const std::string kProject =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<fcpxml version=\"1.10\"><resources>"
    "<format id=\"r0\" frameDuration=\"1/25s\" width=\"1920\" height=\"1080\"/></resources><library>"
    "<event name=\"E\"><project name=\"Talk\"><sequence format=\"r0\" duration=\"60s\"><spine>"
    "<gap offset=\"0s\" duration=\"10s\"/></spine></sequence></project></event></library></fcpxml>";

// Answers each open panel with the next queued file; records the panel and whether a mouse button
// was still held when it was asked to open.
class RecordingChooser final : public FileChooser {
 public:
  // Records the request before looking for an answer, so a cancelled panel still counts in
  // `titles` and `buttonsHeld`, which stay the same length. An empty queue and a queued nullopt
  // both end as a cancel.
  std::optional<fs::path> chooseFile(const OpenPanel& panel) override {
    titles.push_back(panel.title);
    // The button state is read at the moment of the call: a panel opened straight from the press
    // handler would record true here.
    buttonsHeld.push_back(QGuiApplication::mouseButtons() != Qt::NoButton);
    if (answers.empty()) return std::nullopt;
    auto answer = answers.front();
    answers.pop_front();
    return answer;
  }
  std::optional<fs::path> chooseSaveLocation(const SavePanel&) override { return std::nullopt; }

  // Consumed from the front, one entry per panel. A test assigns the whole queue before it
  // triggers the panels.
  std::deque<std::optional<fs::path>> answers;
  std::vector<std::string> titles;
  std::vector<bool> buttonsHeld;
};

// A model in a temporary folder, and a window holding the two targets one above the other.
class ImportDropTest : public ::testing::Test {
 protected:
  // The settings store has to exist before the model is built, because the platform struct
  // dereferences it; the model in turn has to exist before the two targets that are constructed
  // with it.
  void SetUp() override {
    settings_ = std::make_unique<QtSettingsStore>(folder_.path() / "settings.json");
    model_ = std::make_unique<LoomModel>(
        LoomPlatform{*settings_, keys_, chooser_, services_, testing::pathsIn(folder_.path())});
    srt_ = folder_.path() / "Talk.srt";
    writeFile(srt_, kTalk);
    // Same text as Talk.srt under another name, so a test can tell the two apart by the source
    // name but not by the cues.
    other_ = folder_.path() / "Other.srt";
    writeFile(other_, kTalk);

    auto* layout = new QVBoxLayout(&window_);
    area_ = new UnifiedImportArea(*model_, &window_);
    // The fixed heights are part of the tests' arithmetic: 100 and 70 px give the frame positions
    // expected further down. Changing one here means recomputing those numbers.
    area_->setFixedHeight(100);
    field_ = new FileDropArea(*model_, std::nullopt, &window_);
    field_->setFixedHeight(70);
    layout->addWidget(area_);
    layout->addWidget(field_);
    window_.resize(520, 220);
    window_.show();
    // The mouse tests send their events to the native window, so it must be exposed first. A fatal
    // failure here keeps the test body from running.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
  }

  // Runs before the members are destroyed, so pending draft writes are finished while the model
  // and its temporary folder still exist.
  void TearDown() override {
    model_->waitForDraftWrites();
  }

  LoomModel& model() { return *model_; }

  // Members are destroyed in reverse order of declaration: the window and its targets go first,
  // then the model, then the services, chooser, keys and settings it was built with, and the
  // folder last. Keep that order when adding a member.
  testing::TemporaryFolder folder_;
  std::unique_ptr<QtSettingsStore> settings_;
  MemoryKeyStore keys_;
  RecordingChooser chooser_;
  testing::CatalogueServices services_;
  std::unique_ptr<LoomModel> model_;
  fs::path srt_, other_;
  QWidget window_;
  // Owned by `window_` as child widgets; these pointers must not be deleted by the fixture.
  UnifiedImportArea* area_ = nullptr;
  FileDropArea* field_ = nullptr;
};

// What the target answered to each step of one drag.
struct DragOutcome {
  // The move fields hold the answer to the last of the two moves, since each move overwrites them.
  bool enterAccepted = false, moveAccepted = false, dropAccepted = false;
  Qt::DropAction enterAction = Qt::IgnoreAction, moveAction = Qt::IgnoreAction, dropAction = Qt::IgnoreAction;
};

// Enters the target, moves twice over it (running `whileHovering` between the moves) and drops, as the
// platform sends a drag from a file manager that offers copy, move and link.
DragOutcome drag(QWidget* target, const QMimeData& mime, const std::function<void()>& whileHovering = {},
                 Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction) {
  // `sendEvent` delivers synchronously, so each answer can be read from the event right after the
  // call. The mime data is passed by pointer and has to outlive the whole drag.
  DragOutcome outcome;
  const QPoint at = target->rect().center();
  QDragEnterEvent enter(at, offered, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  outcome.enterAccepted = enter.isAccepted();
  outcome.enterAction = enter.dropAction();
  // Runs once, after the entry has been answered and before the first move, so both moves and the
  // drop meet the changed state.
  if (whileHovering) whileHovering();
  // Each move is a new event, so an acceptance seen here was given to that move and not carried
  // over from the entry.
  for (const QPoint& point : {at + QPoint(5, 3), at - QPoint(20, 10)}) {
    QDragMoveEvent move(point, offered, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    outcome.moveAccepted = move.isAccepted();
    outcome.moveAction = move.dropAction();
  }
  // Sent even when the entry was refused, which lets callers check that such a drop is not
  // accepted either.
  QDropEvent drop(QPointF(at), offered, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  outcome.dropAccepted = drop.isAccepted();
  outcome.dropAction = drop.dropAction();
  return outcome;
}

// Offers the paths as file URLs, the way a file manager does. The caller owns the result.
std::unique_ptr<QMimeData> files(const std::vector<fs::path>& paths) {
  auto mime = std::make_unique<QMimeData>();
  QList<QUrl> urls;
  for (const fs::path& path : paths) urls.push_back(QUrl::fromLocalFile(qs(path)));
  mime->setUrls(urls);
  return mime;
}

// Holds the XML as raw bytes under a single type name and no URL, so a target can recognise it by
// the format alone.
std::unique_ptr<QMimeData> fcpItem(const std::string& type, const std::string& xml) {
  auto mime = std::make_unique<QMimeData>();
  mime->setData(qs(type), QByteArray::fromStdString(xml));
  return mime;
}

TEST_F(ImportDropTest, LargeAreaShowsTheCallToActionOverWhatIsLoaded) {
  EXPECT_EQ(area_->title(), QStringLiteral("＋  拖入素材，或点击导入"));
  EXPECT_EQ(area_->detail(), QStringLiteral("SRT · 音视频 · FCP 项目"));
  model().load(srt_);
  finishTurn();
  EXPECT_EQ(area_->detail(), QStringLiteral("当前：Talk.srt  ·  3840 × 2160 · 30 fps"));
  // It follows later changes of the canvas and the rate at the next model change.
  model().changeOptions([](Options& options) {
    options.width = 1080;
    options.height = 1920;
    // The rate and the expected label below come from the same table entry, so the check does not
    // depend on which rate stands at that index.
    options.rate = FrameRate::all()[2];
  });
  // The label is refreshed through the event loop; without this turn the old text could still be
  // showing.
  finishTurn();
  EXPECT_EQ(area_->detail(), QStringLiteral("当前：Talk.srt  ·  1080 × 1920 · ") + qs(FrameRate::all()[2].label) +
                                 QStringLiteral(" fps"));

  // The two lines' frames: 2 px above the centre and 3 px below it, 16 px in from each side, and no
  // width at all on an area narrower than 32 px.
  EXPECT_EQ(area_->titleFrame(), QRectF(16, 28, area_->width() - 32, 20));
  // With the area 100 px high the centre is at 50: the 20 px title starts at 50 - 2 - 20 = 28, and
  // the detail line at 50 + 3 = 53.
  EXPECT_EQ(area_->detailFrame(), QRectF(16, 53, area_->width() - 32, 16));
  UnifiedImportArea narrow(model());
  // 20 - 32 would give a width of -12; the frames must stop at 0.
  narrow.resize(20, 70);
  EXPECT_EQ(narrow.titleFrame().width(), 0);
  EXPECT_EQ(narrow.detailFrame().width(), 0);
}

TEST_F(ImportDropTest, LargeAreaIsOneButtonForScreenReaders) {
  QAccessibleInterface* access = QAccessible::queryAccessibleInterface(area_);
  ASSERT_NE(access, nullptr);
  EXPECT_EQ(access->role(), QAccessible::Button);
  EXPECT_EQ(access->text(QAccessible::Name), QStringLiteral("导入素材：拖入或点击选择 SRT、音视频或 FCP 项目"));
  EXPECT_EQ(area_->toolTip(), QStringLiteral("拖入 SRT、音视频或 FCP 浏览器中的项目；点击此框也可选择文件。"));
  EXPECT_EQ(area_->cursor().shape(), Qt::PointingHandCursor);
  // Its press action opens the import panel, as a click does.
  ASSERT_TRUE(access->actionInterface());
  chooser_.answers = {srt_};
  access->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  // Returns as soon as the panel has been asked for and gives up after two seconds, so the action
  // may open the panel later than the call that triggered it.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !chooser_.titles.empty(); }, 2000));
  EXPECT_EQ(chooser_.titles.size(), 1u);
  EXPECT_EQ(model().source(), "Talk.srt");
}

TEST_F(ImportDropTest, AClickAnywhereOnTheLargeAreaOpensTheImportPanelAfterTheClick) {
  QWindow* window = window_.windowHandle();
  const QPoint onTitle = area_->mapTo(&window_, area_->titleFrame().center().toPoint());
  // Outside both text frames, which begin 16 px in and 28 px down, so this click tests the bare
  // part of the area.
  const QPoint onEmptyPart = area_->mapTo(&window_, QPoint(6, 6));
  // The first panel is cancelled and the second answered, which also shows that a cancel does not
  // block the next click.
  chooser_.answers = {std::nullopt, srt_};
  QTest::mouseClick(window, Qt::LeftButton, {}, onTitle);
  // Lets the event loop run so the panel can open after the release. Without the wait the second
  // click could arrive before the first panel was asked for.
  QTest::qWait(20);
  QTest::mouseClick(window, Qt::LeftButton, {}, onEmptyPart);
  QTest::qWait(20);
  ASSERT_EQ(chooser_.titles.size(), 2u);
  EXPECT_EQ(chooser_.titles[0], "导入字幕、音视频或 FCP 项目");
  EXPECT_EQ(chooser_.buttonsHeld, (std::vector<bool>{false, false})) << "the panel opens after the release";
  EXPECT_EQ(model().source(), "Talk.srt");

  // The compact field takes no click.
  QTest::mouseClick(window, Qt::LeftButton, {}, field_->mapTo(&window_, field_->rect().center()));
  // Gives a wrongly opened panel time to appear; checking at once could pass too early.
  QTest::qWait(20);
  EXPECT_EQ(chooser_.titles.size(), 2u);
}

TEST_F(ImportDropTest, DropsReachTheModelOnceAndItsAnswerIsTheDropsOutcome) {
  const std::string refusedFCP = "FCP 数据过大或含不支持的 XML 实体。";
  const std::string oneItem = "请一次拖入一个字幕、音视频或 FCP 项目。";
  struct Case {
    const char* name;
    // A factory instead of a finished object, because each case runs once per target and gets
    // fresh data each time.
    std::function<std::unique_ptr<QMimeData>()> mime;
    bool entered;  // answered copy on entry and on every move
    bool taken;
    std::optional<std::string> failure;
    std::string source;
    // The canvas height after the drop: 2160 is the value set before each case, and 1080 shows
    // that the project's own format was taken over.
    int64_t height;
  };
  // `entered` and `taken` differ where the offer looks right but its content is refused. Two files
  // are answered with copy on entry and on the moves, then the drop is turned down with the
  // one-item message; the entity declaration goes the same way with its own message.
  const std::vector<Case> cases{
      {"one SRT", [&] { return files({srt_}); }, true, true, std::nullopt, "Talk.srt", 2160},
      {"two files", [&] { return files({srt_, other_}); }, true, false, oneItem, "", 2160},
      // A link from a browser is no file: the targets do not answer it, and the model hears nothing.
      {"a web URL only",
       [] {
         auto mime = std::make_unique<QMimeData>();
         mime->setUrls({QUrl(QStringLiteral("https://example.com/Talk.srt"))});
         return mime;
       },
       false, false, std::nullopt, "", 2160},
      {"a local file beside a web URL",
       [&] {
         auto mime = std::make_unique<QMimeData>();
         mime->setUrls({QUrl(QStringLiteral("https://example.com/Other.srt")), QUrl::fromLocalFile(qs(srt_))});
         return mime;
       },
       true, true, std::nullopt, "Talk.srt", 2160},
      {"an FCP item under the newest name", [] { return fcpItem(LoomModel::fcpTypes().front(), kProject); },
       true, true, std::nullopt, "", 1080},
      {"an FCP item under the oldest name", [] { return fcpItem("com.apple.finalcutpro.xml", kProject); }, true,
       true, std::nullopt, "", 1080},
      {"an FCP item with an entity declaration",
       [] {
         return fcpItem("com.apple.finalcutpro.xml.v1-10",
                        "<?xml version=\"1.0\"?><!DOCTYPE fcpxml [<!ENTITY x \"y\">]><fcpxml version=\"1.10\"/>");
       },
       true, false, refusedFCP, "", 2160},
      {"plain text only",
       [] {
         auto mime = std::make_unique<QMimeData>();
         mime->setText(QStringLiteral("大家好"));
         return mime;
       },
       false, false, std::nullopt, "", 2160},
  };
  // With no job running, both targets must give the same answers, so one table serves them both.
  for (const bool large : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(large ? "large area: " : "compact field: ") + c.name);
      // Clears what the previous case left behind. Otherwise a source, failure or height from an
      // earlier drop could make a refused one look taken.
      model().setSource("");
      model().setItems({});
      model().setFailure(std::nullopt);
      model().changeOptions([](Options& options) { options.height = 2160; });
      finishTurn();
      const std::unique_ptr<QMimeData> mime = c.mime();
      // The two pointers have different types, so one is cast to the base class to give the
      // conditional expression a common type.
      const DragOutcome outcome = drag(large ? static_cast<QWidget*>(area_) : field_, *mime);
      finishTurn();
      EXPECT_EQ(outcome.enterAccepted, c.entered);
      EXPECT_EQ(outcome.enterAction, c.entered ? Qt::CopyAction : Qt::IgnoreAction);
      EXPECT_EQ(outcome.moveAccepted, c.entered);
      if (c.entered) {
        EXPECT_EQ(outcome.moveAction, Qt::CopyAction);
      }
      EXPECT_EQ(outcome.dropAccepted, c.taken);
      // The final action is checked for entered drags alone; for the others the unaccepted drop is
      // the whole expectation.
      if (c.entered) {
        EXPECT_EQ(outcome.dropAction, c.taken ? Qt::CopyAction : Qt::IgnoreAction);
      }
      EXPECT_EQ(model().failure(), c.failure);
      EXPECT_EQ(model().source(), c.source);
      EXPECT_EQ(model().options().height, c.height);
      // The name is a C string; wrapping the literal in `std::string` compares the characters and
      // not the addresses.
      if (c.name == std::string("one SRT")) {
        EXPECT_EQ(model().items().size(), 2u);
      }
      // A height of 1080 marks the cases in which the project was read. It has no audio, hence the
      // message about finding no track.
      if (c.height == 1080) {
        EXPECT_EQ(model().message(), "已匹配项目；没有发现可识别音轨");
      }
    }
  }
}

TEST_F(ImportDropTest, OnlyACopyIsOffered) {
  const std::unique_ptr<QMimeData> mime = files({srt_});
  for (QWidget* target : std::initializer_list<QWidget*>{area_, field_}) {
    // The same file is accepted when copy is among the offered actions, so a refusal here comes
    // from the missing copy action alone.
    const DragOutcome outcome = drag(target, *mime, {}, Qt::MoveAction | Qt::LinkAction);
    EXPECT_FALSE(outcome.enterAccepted);
    EXPECT_FALSE(outcome.dropAccepted);
  }
  finishTurn();
  EXPECT_EQ(model().source(), "");
}

TEST_F(ImportDropTest, WhileAJobRunsTheLargeAreaRefusesAndTheCompactFieldLetsTheModelSayWhy) {
  // Set before the drag begins, so the entry itself already meets the running job.
  model().setAiBusy(true);
  finishTurn();
  const std::unique_ptr<QMimeData> mime = files({srt_});
  const DragOutcome large = drag(area_, *mime);
  EXPECT_FALSE(large.enterAccepted);
  EXPECT_EQ(large.enterAction, Qt::IgnoreAction);
  EXPECT_FALSE(large.moveAccepted);
  EXPECT_FALSE(large.dropAccepted);
  // Has to be checked before the compact field's drag, which sets a failure on the same model.
  EXPECT_EQ(model().failure(), std::nullopt) << "a refused drag never reaches the model";

  const DragOutcome compact = drag(field_, *mime);
  EXPECT_TRUE(compact.enterAccepted);
  EXPECT_EQ(compact.enterAction, Qt::CopyAction);
  // The field accepts the entry and passes the drop on; the refusal and its message come from the
  // model.
  EXPECT_FALSE(compact.dropAccepted);
  EXPECT_EQ(model().failure(), "任务处理中，请先取消再导入");
  EXPECT_EQ(model().source(), "");

  // A click on the large area does nothing while the job runs.
  QTest::mouseClick(window_.windowHandle(), Qt::LeftButton, {}, area_->mapTo(&window_, QPoint(8, 8)));
  QTest::qWait(20);
  EXPECT_TRUE(chooser_.titles.empty());
}

TEST_F(ImportDropTest, TheAnswerOnEntryHoldsWhileTheDragHovers) {
  const std::unique_ptr<QMimeData> mime = files({srt_});
  // Entered while free, then a job starts: the moves still show the copy, the model refuses the drop.
  DragOutcome outcome = drag(area_, *mime, [&] { model().setAiBusy(true); });
  // The job began after the entry, yet the area keeps its first answer. The model makes the final
  // decision, so a stale copy cursor cannot start an import.
  EXPECT_TRUE(outcome.moveAccepted);
  EXPECT_EQ(outcome.moveAction, Qt::CopyAction);
  EXPECT_FALSE(outcome.dropAccepted);
  EXPECT_EQ(model().failure(), "任务处理中，请先取消再导入");
  // Entered while busy, then the job ends: refused to the end, and the model is not asked.
  model().setFailure(std::nullopt);
  // The model is still busy from the first drag, so this entry is refused; the callback frees it
  // before the moves.
  outcome = drag(area_, *mime, [&] { model().setAiBusy(false); });
  EXPECT_FALSE(outcome.moveAccepted);
  EXPECT_FALSE(outcome.dropAccepted);
  EXPECT_EQ(model().failure(), std::nullopt);
  EXPECT_EQ(model().source(), "");
}

TEST_F(ImportDropTest, CompactFieldShowsThePromptOrTheSource) {
  struct Case {
    const char* name;
    std::optional<QString> prompt;
    bool loaded;
    QString text;
    bool compact, tinted;
  };
  const QString prompt = QStringLiteral("将 FCP 项目或片段拖到这里");
  const std::vector<Case> cases{
      {"prompt, nothing loaded", prompt, false, prompt, false, true},
      {"prompt, loaded", prompt, true, prompt, false, false},
      {"no prompt, nothing loaded", std::nullopt, false, QStringLiteral("拖入 FCP 项目、SRT 或音视频"), false, true},
      {"no prompt, loaded", std::nullopt, true, QStringLiteral("Talk.srt"), true, false},
  };
  // The table covers both settings of each input. The layout is compact just when there is no
  // prompt and something is loaded, while the tint depends on the source alone: a prompt over a
  // loaded file loses the tint but keeps the border.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model().setSource(c.loaded ? "Talk.srt" : "");
    field_->setPrompt(c.prompt);
    finishTurn();
    EXPECT_EQ(field_->text(), c.text);
    EXPECT_EQ(field_->compact(), c.compact);
    EXPECT_EQ(field_->bordered(), !c.compact);
    EXPECT_EQ(field_->textAlignment(), c.compact ? Qt::AlignLeft : Qt::AlignHCenter);
    EXPECT_EQ(field_->tinted(), c.tinted);
    // The bordered layout keeps 16 px free on each side; the compact one uses the full width.
    const double inset = c.compact ? 0 : 16;
    // The 22 px line is centred in the 70 px field: (70 - 22) / 2 = 24.
    EXPECT_EQ(field_->textFrame(), QRectF(inset, 24, field_->width() - 2 * inset, 22));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(field_)->text(QAccessible::Name), c.text);
  }
  // Lower than 22 px: the line takes the whole height.
  FileDropArea low(model());
  // Centring would put the line at (12 - 22) / 2 = -5, so the top is held at 0 and the height cut
  // to 12.
  low.resize(200, 12);
  EXPECT_EQ(low.textFrame().top(), 0);
  EXPECT_EQ(low.textFrame().height(), 12);
}

TEST(MimeDropData, ReadsTheFormatsInTheModelsOrderAndOnlyLocalFiles) {
  QMimeData mime;
  mime.setData(QStringLiteral("com.apple.finalcutpro.xml"), "old");
  // Added after the older name on purpose: the lookup must follow the order of the list it is
  // given, not the order of the offer.
  mime.setData(QStringLiteral("com.apple.finalcutpro.xml.v1-11"), "newer");
  mime.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/字幕 1.srt")), QUrl(QStringLiteral("https://example.com/a.srt"))});
  const MimeDropData drop(mime);
  EXPECT_EQ(drop.firstFormat(LoomModel::fcpTypes()), "com.apple.finalcutpro.xml.v1-11");
  EXPECT_EQ(drop.data("com.apple.finalcutpro.xml"), "old");
  // A format that was not offered gives nullopt, which keeps it distinct from one offered with
  // empty data.
  EXPECT_EQ(drop.data("com.apple.finalcutpro.xml.v1-14"), std::nullopt);
  EXPECT_EQ(drop.files(), std::vector<fs::path>{fs::path("/tmp/字幕 1.srt")});
  EXPECT_EQ(drop.firstFormat({"text/plain"}), std::nullopt);
}

// A file manager names each file by its bytes, escaped; a name that is not UTF-8 stays those bytes.
TEST(MimeDropData, AFileWhoseNameIsNotUtf8KeepsItsBytes) {
  QMimeData mime;
  // Written as raw bytes so the escapes reach the reader untouched. The list has a comment line to
  // skip and CRLF line ends, and %FF%FE must become the two bytes FF FE, which no valid UTF-8 text
  // contains; a detour through a Unicode string could replace them and name a file that does not
  // exist.
  mime.setData(QStringLiteral("text/uri-list"), "# from a file manager\r\nfile:///tmp/%FF%FE.srt\r\n");
  EXPECT_TRUE(offersImport(mime));
  EXPECT_EQ(MimeDropData(mime).files(), std::vector<fs::path>{fs::path("/tmp/\xff\xfe.srt")});
}

}  // namespace
}  // namespace cueloom
