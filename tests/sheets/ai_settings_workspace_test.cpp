/*
 * Drives the AI settings sheet with mouse and keyboard and checks the outcome in the widgets, the
 * model, the stored settings and the key store. Input on a control changes the model, and the
 * sheet then follows the model, so tests settle events or wait before they read widgets that
 * depend on it. One fixture holds jobs at a gate, which lets a test look at a running job and then
 * finish or cancel it. The other uses a key store that runs an event loop inside its calls, so
 * that a test can act in the middle of a save. Model files and stored keys have to be in place
 * before the sheet opens, unless a test is about a later change.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <memory>
#include <string>

#include "app/widgets/busy_indicator.h"
#include "app/widgets/segmented_picker.h"
#include "core/number_text.h"
#include "model/loom_model.h"
#include "model/settings_store.h"
#include "services/local_models.h"
#include "sheets/ai_settings_model_card.h"
#include "sheets/ai_settings_workspace.h"
#include "sheets/local_ai_workspace.h"
#include "sheets/support/ai_settings_ground.h"
#include "sheets/support/sheet_ground.h"
#include "support/ai_run_ground.h"
#include "support/gated_services.h"

namespace cueloom {
namespace {

using testing::click;
using testing::placeModelFile;
using testing::pressKey;
using testing::settleEvents;
using testing::typeInto;
using testing::waitUntil;

// The settings sheet presented by the workspace over a host window, on gated services (a download
// waits at the gate), with a models folder of its own.
class Settings : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing::showHost(host));
  }
  // The gate opens first so that a held job can end, then the sheet goes while the host and the
  // model still exist. The pointer may already be null here, and deleting null does nothing.
  void TearDown() override {
    ground.services.gate->open();
    delete workspace;
  }

  // Builds a workspace in recognition mode and presents its settings on the given tab. The pointer
  // is overwritten, so a test that calls this twice must delete the first workspace before. The
  // returned reference is good only as long as that sheet lives. The checks are EXPECT because
  // ASSERT needs a function that returns void.
  AISettingsWorkspace& open(int tab) {
    model.showAI(0);
    workspace = new LocalAIWorkspace(model, &host);
    workspace->open();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(workspace));
    AISettingsWorkspace* sheet = testing::presentAISettings(model, *workspace, tab);
    EXPECT_NE(sheet, nullptr);
    return *sheet;
  }

  testing::TemporaryFolder models;
  // Set before the job ground below is built, since members are initialised in the order of their
  // declaration, and restored after the ground is gone.
  testing::ScopedVariable folder{"KESTRAN_SUBTITLE_MODELS", (models.path() / "Models").string()};
  testing::JobGround ground;
  LoomModel& model = ground.model();
  QWidget host;
  // Becomes null by itself when the workspace is destroyed, whoever destroys it.
  QPointer<LocalAIWorkspace> workspace;
};

TEST_F(Settings, OpensOnTheCallersTabAndAnyOtherNumberShowsTheTextTab) {
  struct Case {
    int tab;
    int segment;  // -1: none down
    int shown;    // 0 local, 1 speech, 2 text
  };
  // Tab 5 has no segment of its own, so no segment is down (-1), yet the text tab is shown instead
  // of an empty sheet.
  for (const Case c : {Case{0, 0, 0}, Case{1, 1, 1}, Case{2, 2, 2}, Case{5, -1, 2}}) {
    SCOPED_TRACE(c.tab);
    AISettingsWorkspace& s = open(c.tab);
    EXPECT_EQ(s.size(), QSize(560, 620));
    EXPECT_EQ(s.tabPicker()->current(), c.segment);
    EXPECT_EQ(s.localTab()->isVisible(), c.shown == 0);
    EXPECT_EQ(s.speechTab()->isVisible(), c.shown == 1);
    EXPECT_EQ(s.textTab()->isVisible(), c.shown == 2);
    click(s.doneButton());
    EXPECT_FALSE(model.aiSettingsPresented());
    // The flag in the model falls with the click, but the sheet itself goes later, so its end is
    // waited for.
    EXPECT_TRUE(waitUntil([&] { return workspace->settingsSheet() == nullptr; }));
    delete workspace;
  }
  // The other direction: a click on a segment writes the tab number back to the model.
  AISettingsWorkspace& s = open(0);
  click(s.tabPicker()->segment(1));
  EXPECT_EQ(model.aiSettingsTab(), 1);
  EXPECT_TRUE(s.speechTab()->isVisible());
}

TEST_F(Settings, ModelCardsShowTheStateOfTheFilesInTheModelsFolder) {
  const auto& speech = LocalModels::speechModels();
  placeModelFile(speech[0]);                       // exact size: installed
  placeModelFile(speech[1], speech[1].bytes - 1);  // a byte short: incomplete
  AISettingsWorkspace& s = open(0);
  // Five speech models in catalogue order, then the translation model at index 5. The other tests
  // pick their cards by these positions.
  ASSERT_EQ(s.cards().size(), 6u);
  const AIModelCard& base = *s.cards()[0];
  EXPECT_EQ(base.title()->text(), "Whisper Base · 轻量");
  EXPECT_EQ(base.state(), ModelCardState::installed);
  EXPECT_EQ(base.status()->text(), "已下载 · 使用前校验");
  EXPECT_TRUE(base.manageMenu()->isVisible());
  EXPECT_FALSE(base.downloadButton()->isVisible());
  EXPECT_EQ(base.summary()->text(), "多语言 · 低内存，复杂人声建议使用较大模型");

  const AIModelCard& small = *s.cards()[1];
  // A file one byte short counts as missing, just like no file at all. Only the status text tells
  // the two apart, and the card offers a download instead of the manage menu.
  EXPECT_EQ(small.state(), ModelCardState::missing);
  EXPECT_EQ(small.status()->text(), "文件不完整 · 请重新下载");
  EXPECT_TRUE(small.downloadButton()->isVisible());
  EXPECT_FALSE(small.manageMenu()->isVisible());

  EXPECT_EQ(s.cards()[2]->status()->text(), "尚未下载 · 539.2 MB");
  const AIModelCard& translation = *s.cards()[5];
  EXPECT_EQ(translation.title()->text(), "Qwen3 4B · Q4");
  EXPECT_FALSE(translation.summary()->isVisible()) << "the translation model has no summary";
  EXPECT_EQ(translation.status()->text(), "尚未下载 · 2.5 GB");

  const auto space = LocalModels::availableSpace();
  ASSERT_TRUE(space.has_value());
  EXPECT_TRUE(s.freeSpace()->isVisible());
  // The amount of free space differs between machines and moments, so only the start of the text
  // is compared.
  EXPECT_TRUE(s.freeSpace()->text().startsWith("模型磁盘可用 "));

  // The cards follow the files when the model publishes a change.
  placeModelFile(speech[1]);
  // Writing the file tells nobody. The raised revision is what makes the cards look at the folder
  // again.
  model.setAiModelsRevision(model.aiModelsRevision() + 1);
  settleEvents();
  // This is the reference taken before the change, so the card has to be updated in place rather
  // than replaced by a new one.
  EXPECT_EQ(small.state(), ModelCardState::installed);

  // The default model picker lists the catalogue by title and writes the id.
  QComboBox* picker = s.defaultModelPicker();
  // One entry fewer than there are cards, because the translation model cannot be chosen for
  // speech.
  ASSERT_EQ(picker->count(), 5);
  EXPECT_EQ(picker->currentText(), "Whisper Turbo · 推荐");
  picker->setFocus();
  QTest::keyClick(picker, Qt::Key_Down);
  settleEvents();
  // One step down from Turbo. The model receives the catalogue id, not the title that the picker
  // displays.
  EXPECT_EQ(model.aiSpeechModelID(), "large-v3");
}

TEST_F(Settings, AHeldDownloadShowsOnlyItsIndicatorAndDisablesEverythingElse) {
  // Set before the click, since the service reports it once the download starts and then waits at
  // the gate.
  ground.services.progress = {"正在下载 12%"};
  AISettingsWorkspace& s = open(0);
  AIModelCard& medium = *s.cards()[2];
  click(medium.downloadButton());
  // The busy flag has to be up as soon as the click returns, while the progress text may arrive
  // later and is waited for.
  ASSERT_TRUE(model.aiBusy());
  EXPECT_TRUE(waitUntil([&] { return model.aiStatus() == "正在下载 12%"; }));
  settleEvents();
  EXPECT_EQ(medium.state(), ModelCardState::downloading);
  EXPECT_TRUE(medium.progress()->isVisible());
  EXPECT_FALSE(medium.downloadButton()->isVisible());
  for (AIModelCard* card : s.cards())
    if (card != &medium) {
      EXPECT_FALSE(card->downloadButton()->isEnabled());
      EXPECT_FALSE(card->progress()->isVisible());
    }
  // With the tabs and the Done button disabled, the cancel row is the way out of a running
  // download.
  EXPECT_FALSE(s.doneButton()->isEnabled());
  EXPECT_FALSE(s.tabPicker()->isEnabled());
  EXPECT_FALSE(s.tabArea()->isEnabled());
  EXPECT_TRUE(s.cancelRow()->isVisible());
  EXPECT_TRUE(s.progress()->isVisible());
  EXPECT_EQ(s.statusText()->text(), "正在下载 12%");

  // The sheet cannot be dismissed meanwhile.
  testing::tryToDismiss(s);
  EXPECT_TRUE(s.isVisible());
  EXPECT_TRUE(model.aiSettingsPresented());

  // The gate is still shut here, so it is the cancellation that ends the job. No file was placed
  // for this model, and its card falls back to missing.
  click(s.cancelButton());
  EXPECT_TRUE(waitUntil([&] { return !model.aiBusy(); }));
  settleEvents();
  EXPECT_EQ(s.statusText()->text(), "已取消下载");
  EXPECT_FALSE(s.cancelRow()->isVisible());
  EXPECT_EQ(medium.state(), ModelCardState::missing);
  EXPECT_TRUE(s.doneButton()->isEnabled());
}

// The card at work stays where the user scrolled it, while a verification or a download runs and
// after it has ended, wherever the keyboard focus was (here where the sheet put it when it opened).
TEST_F(Settings, TheCardAtWorkStaysInSightDuringAndAfterItsJob) {
  placeModelFile(LocalModels::translation());
  AISettingsWorkspace& s = open(0);
  s.window()->activateWindow();
  // Keyboard focus counts only in an active window, and the focus is checked below.
  ASSERT_TRUE(QTest::qWaitForWindowActive(s.window()));
  settleEvents();
  QScrollBar* bar = s.tabArea()->verticalScrollBar();
  // Without anything to scroll, the position checks below would pass whatever the sheet did.
  ASSERT_GT(bar->maximum(), 0) << "the local tab must be taller than its area";
  // Scrolled to the end as a user does: clicks into the scroll bar's groove below the handle.
  for (int i = 0; i < 20 && bar->value() < bar->maximum(); ++i) click(bar, QPoint(bar->width() / 2, bar->height() - 4));
  ASSERT_EQ(bar->value(), bar->maximum());
  // Maps the card into the viewport's coordinates and asks for the whole card, not a part of it.
  // In a viewport 400 high, a card 100 high at y 310 would end at 410 and not be in sight.
  const auto inSight = [&](QWidget* card) {
    const QRect area(QPoint(0, 0), s.tabArea()->viewport()->size());
    const QRect place(card->mapTo(s.tabArea()->viewport(), QPoint(0, 0)), card->size());
    return area.contains(place);
  };
  // Adds the scroll position to the message of a failed check.
  const auto where = [&] {
    return "scrolled to " + std::to_string(bar->value()) + " of " + std::to_string(bar->maximum());
  };
  AIModelCard& translation = *s.cards()[5];
  ASSERT_TRUE(inSight(&translation));
  const int scrolled = bar->value();

  // 管理 → 重新校验, by the mouse: the item is clicked while the menu runs.
  QMenu* menu = translation.manageMenu()->menu();
  // Has to be armed before the menu button is clicked: that click returns only when the menu has
  // closed, so a later line could not choose the item. Using the menu as the timer's context drops
  // the call if the menu is destroyed first.
  QTimer::singleShot(100, menu, [menu, action = translation.verifyAction()] {
    QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action).center());
  });
  click(translation.manageMenu());
  ASSERT_TRUE(waitUntil([&] { return model.aiBusy(); }));
  settleEvents();
  EXPECT_EQ(model.aiStatus(), "正在校验 Qwen3 4B · Q4…");
  EXPECT_TRUE(inSight(&translation)) << where();
  // Being in sight is not enough. The position itself must not move when the area is disabled and
  // the focus has to leave it.
  EXPECT_EQ(bar->value(), scrolled);
  EXPECT_FALSE(s.tabArea()->isAncestorOf(QApplication::focusWidget())) << "the focus stays out of the disabled area";
  ground.services.gate->open();
  EXPECT_TRUE(waitUntil([&] { return !model.aiBusy(); }));
  settleEvents();
  EXPECT_TRUE(inSight(&translation)) << where();
  EXPECT_EQ(bar->value(), scrolled);

  // A download from a card's own button, which takes the focus when clicked.
  ground.services.gate = std::make_shared<testing::Gate>();
  // The last speech model, directly above the translation card. It has no file, so it offers the
  // download button.
  AIModelCard& speech = *s.cards()[4];
  ASSERT_TRUE(inSight(&speech));
  ASSERT_EQ(speech.state(), ModelCardState::missing);
  click(speech.downloadButton());
  ASSERT_TRUE(model.aiBusy());
  settleEvents();
  EXPECT_EQ(speech.state(), ModelCardState::downloading);
  EXPECT_TRUE(inSight(&speech)) << where();
  EXPECT_EQ(bar->value(), scrolled);
  click(s.cancelButton());
  EXPECT_TRUE(waitUntil([&] { return !model.aiBusy(); }));
  settleEvents();
  EXPECT_TRUE(inSight(&speech)) << where();
  // The content may be shorter after the job, and the bar cannot stand beyond its end: scrolled to
  // 300 with a new maximum of 280, the expected value is 280.
  EXPECT_EQ(bar->value(), std::min(scrolled, bar->maximum()));
}

// How bright a label's text is drawn: its brightest pixel (over whatever lies behind it).
double brightness(QLabel* label) {
  // Takes the largest product of value and alpha over all pixels, so faded text counts as darker:
  // white at half opacity gives 0.5, opaque grey of value 0.6 gives 0.6. The maximum does not
  // depend on how much text the label holds, which makes labels of different lengths comparable.
  // An image without pixels gives 0.
  const QImage image = label->grab().toImage();
  double brightest = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      brightest = std::max(brightest, double(c.valueF()) * c.alphaF());
    }
  return brightest;
}

// While a job runs the cards dim as a whole: the grey lines below a title dim with it and stay
// darker than the title, as they are when the cards are usable.
TEST_F(Settings, BusyCardsDimTheirGreyLinesWithTheirTitles) {
  AISettingsWorkspace& s = open(0);
  AIModelCard& card = *s.cards()[0];
  // A card without a summary hides that label, and its brightness would mean nothing.
  ASSERT_FALSE(card.summary()->isHidden());
  const double title = brightness(card.title());
  const double status = brightness(card.status());
  const double summary = brightness(card.summary());
  ASSERT_LT(status, title);
  ASSERT_LT(summary, title);

  // The download runs on another card, so the measured card is merely disabled and shows no
  // progress of its own.
  click(s.cards()[2]->downloadButton());
  ASSERT_TRUE(model.aiBusy());
  settleEvents();
  const double busyTitle = brightness(card.title());
  EXPECT_LT(busyTitle, title);
  EXPECT_LT(brightness(card.status()), status);
  EXPECT_LT(brightness(card.summary()), summary);
  // Comparing each line with its own earlier brightness is not enough. If the title fell from 1.0
  // to 0.5 and the status only from 0.6 to 0.55, both would have dimmed, yet the status would now
  // be the brighter one.
  EXPECT_LT(brightness(card.status()), busyTitle) << "the grey line outshines the dimmed title";
  EXPECT_LT(brightness(card.summary()), busyTitle) << "the summary outshines the dimmed title";
  click(s.cancelButton());
  EXPECT_TRUE(waitUntil([&] { return !model.aiBusy(); }));
}

TEST_F(Settings, ManageOffersVerifyAndRedownloadOfAnInstalledModel) {
  placeModelFile(LocalModels::translation());
  AISettingsWorkspace& s = open(0);
  AIModelCard& card = *s.cards()[5];
  ASSERT_EQ(card.state(), ModelCardState::installed);
  ASSERT_EQ(card.manageMenu()->menu()->actions().size(), 2);
  testing::choose(card.verifyAction());
  EXPECT_EQ(model.aiStatus(), "正在校验 Qwen3 4B · Q4…");
  ground.services.gate->open();
  EXPECT_TRUE(waitUntil([&] { return !model.aiBusy(); }));
  EXPECT_EQ(model.aiStatus(), "模型 SHA256 校验通过");

  // The first gate stays open, so the second job needs a new one to be caught while it runs.
  ground.services.gate = std::make_shared<testing::Gate>();
  settleEvents();
  testing::choose(card.redownloadAction());
  EXPECT_EQ(model.aiDownloadingModelID(), "translation");
  settleEvents();
  // The file placed above made the card installed, but a running download takes precedence over
  // what lies in the folder.
  EXPECT_EQ(card.state(), ModelCardState::downloading);
  ground.services.gate->open();
  EXPECT_TRUE(waitUntil([&] { return !model.aiBusy(); }));
}

TEST_F(Settings, TheKeyFieldsAreMaskedAndAnEditedAddressEmptiesOnlyItsOwnKey) {
  // Opening the workspace reads the keys stored for the two addresses.
  model.setAiSpeechBaseURL("https://speech.example.com/v1");
  model.setAiAPIBaseURL("https://text.example.com/v1");
  model.setAiSpeechAPIModel("whisper-1");
  model.setAiAPIModel("proof-1");
  // The account is the full endpoint, not the address as typed: the base address plus
  // "/audio/transcriptions" or "/chat/completions". The speech account also starts with "speech:",
  // which keeps the two kinds of key apart. Both are stored before the sheet opens, because
  // opening reads them.
  ground.keys.save("sk-speech", "speech:https://speech.example.com/v1/audio/transcriptions");
  ground.keys.save("sk-text", "https://text.example.com/v1/chat/completions");
  AISettingsWorkspace& s = open(1);
  // Both fields are checked, though only the speech tab is showing.
  for (QLineEdit* key : {s.speechKey(), s.textKey()}) {
    EXPECT_EQ(key->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(key->toolTip().isEmpty());
    EXPECT_NE(key->displayText(), key->text());
  }
  EXPECT_EQ(s.speechKey()->text(), "sk-speech") << "opening the sheet empties no key";
  EXPECT_EQ(s.textKey()->text(), "sk-text");

  // One added character is enough to drop the key, without a save and without a check of the
  // address. A key thus never moves along to an address it was not entered for.
  typeInto(s.speechAddress(), "x");
  EXPECT_EQ(model.aiSpeechBaseURL(), "https://speech.example.com/v1x");
  EXPECT_EQ(model.aiSpeechAPIKey(), "");
  EXPECT_EQ(s.speechKey()->text(), "");
  EXPECT_EQ(model.aiAPIKey(), "sk-text");

  typeInto(s.speechKey(), "sk-new");
  EXPECT_EQ(model.aiSpeechAPIKey(), "sk-new");
  EXPECT_EQ(s.speechKey()->text(), "sk-new");

  click(s.tabPicker()->segment(2));
  // Even a trailing slash counts as an edit of the address. It empties the text key and leaves the
  // newly typed speech key alone.
  typeInto(s.textAddress(), "/");
  EXPECT_EQ(model.aiAPIKey(), "");
  EXPECT_EQ(model.aiSpeechAPIKey(), "sk-new");
}

TEST_F(Settings, SavingStoresTheKeyInTheKeyringOrNothingForARefusedAddress) {
  AISettingsWorkspace& s = open(1);
  // A text endpoint entered as the speech address, which the save has to refuse.
  typeInto(s.speechAddress(), "https://speech.example.com/v1/chat/completions");
  typeInto(s.speechModelName(), "whisper-1");
  typeInto(s.speechKey(), "sk-speech");
  click(s.saveSpeechButton());
  EXPECT_EQ(s.statusText()->text().isEmpty(), false);
  EXPECT_NE(model.aiStatus(), "音频转写配置已保存；首次使用前请确认服务支持时间戳");
  // Neither the key nor the address may be stored. A check that came after the first write would
  // leave half a configuration behind.
  EXPECT_TRUE(ground.keys.keys().empty()) << "a refused address stores no key";
  EXPECT_EQ(ground.settings->string("aiSpeechBaseURL"), std::nullopt);

  s.speechAddress()->clear();
  typeInto(s.speechAddress(), "https://speech.example.com/v1");
  // Typed a second time, because editing the address has emptied the key field.
  typeInto(s.speechKey(), "sk-speech");
  click(s.wordTimestamps());
  click(s.saveSpeechButton());
  EXPECT_EQ(s.statusText()->text(), "音频转写配置已保存；首次使用前请确认服务支持时间戳");
  EXPECT_EQ(ground.keys.keys().at("speech:https://speech.example.com/v1/audio/transcriptions"), "sk-speech");
  EXPECT_EQ(ground.settings->boolean("aiSpeechWordTimestamps"), true);
  EXPECT_FALSE(s.statusText()->text().contains("sk-speech"));

  click(s.tabPicker()->segment(2));
  typeInto(s.textAddress(), "https://text.example.com/v1");
  typeInto(s.textModelName(), "proof-1");
  typeInto(s.textKey(), "sk-text");
  // Quick review starts switched on, so one click turns it off.
  click(s.quickReview());
  EXPECT_FALSE(model.aiAPIQuickReview());
  click(s.saveTextButton());
  EXPECT_EQ(s.statusText()->text(), "接口配置已保存，密钥保存在系统密钥环");
  EXPECT_EQ(ground.keys.keys().at("https://text.example.com/v1/chat/completions"), "sk-text");

  // Return in a field saves nothing: these sheets have no default button.
  const std::string before = model.aiStatus();
  // Blanked so that a save set off by Return would show itself by a new status.
  model.setAiStatus("");
  s.textKey()->setFocus();
  pressKey(s.textKey(), Qt::Key_Return);
  EXPECT_EQ(model.aiStatus(), "");
  for (QPushButton* button : s.findChildren<QPushButton*>()) EXPECT_FALSE(button->autoDefault());
}

TEST_F(Settings, TheNotesNameTheSystemKeyring) {
  AISettingsWorkspace& s = open(1);
  QStringList texts;
  // Finds the labels of all tabs, including those not showing, so one pass covers the notes of
  // both online services.
  for (QLabel* label : s.findChildren<QLabel*>()) texts << label->text();
  const QString all = texts.join('\n');
  EXPECT_TRUE(all.contains("密钥单独保存在系统密钥环，不复用文字接口密钥。选择此识别方式并开始后才发送音轨。"));
  EXPECT_TRUE(all.contains("密钥保存在系统密钥环；更换地址后需重新填写密钥。"));
  EXPECT_FALSE(all.contains("macOS"));
  EXPECT_FALSE(all.contains("钥匙串"));
}

// A key store that waits for its answer in a nested event loop, as the system keyring's does.
class SpinningKeyStore final : public KeyStore {
 public:
  // Events run before the answer is given, so the caller's widgets and the model may have changed
  // by the time the key arrives.
  std::string read(const std::string& account) override {
    spin();
    return memory.read(account);
  }
  void save(const std::string& value, const std::string& account) override {
    // Counted on entry, so a second save that started while the first still waits would be seen.
    ++saves;
    spin();
    memory.save(value, account);
  }
  // Runs in each waiting call, reads as well as saves, for as long as it is set. A hook meant to
  // act once has to see to that itself.
  std::function<void()> duringSpin;
  MemoryKeyStore memory;
  int saves = 0;

 private:
  // The hook is posted first and so runs inside the loop, in the middle of the call. The timer of
  // 10 ms then ends the loop. A hook that takes longer still runs to its end, because the loop can
  // only return after it.
  void spin() {
    if (duringSpin) QTimer::singleShot(0, duringSpin);
    QEventLoop loop;
    QTimer::singleShot(10, &loop, &QEventLoop::quit);
    loop.exec();
  }
};

// The store, keys, files and services are declared before the model that is given them, and so
// outlive it. The set-up leaves the text tab filled in but not saved, and no hook is set yet, so
// the calls made while opening only wait.
class SpinningKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing::showHost(host));
    model.showAI(0);
    workspace = new LocalAIWorkspace(model, &host);
    workspace->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(workspace));
    click(workspace->modePicker()->segment(0));
    settings = testing::presentAISettings(model, *workspace, 2);
    ASSERT_NE(settings, nullptr);
    typeInto(settings->textAddress(), "https://text.example.com/v1");
    typeInto(settings->textModelName(), "proof-1");
    typeInto(settings->textKey(), "sk-text");
  }
  void TearDown() override { delete workspace; }

  testing::TemporaryFolder folder;
  QtSettingsStore store{folder.path() / "settings.json"};
  SpinningKeyStore keys;
  testing::CancellingFileChooser files;
  testing::CatalogueServices services;
  LoomModel model{LoomPlatform{store, keys, files, services,
                               LoomPaths{folder.path() / "Draft.json", folder.path() / "Presets.json"}}};
  QWidget host;
  QPointer<LocalAIWorkspace> workspace;
  // The tests read this pointer to learn whether the sheet still exists.
  QPointer<AISettingsWorkspace> settings;
};

TEST_F(SpinningKeys, NoControlActsWhileTheKeyStoreWaits) {
  bool triedDuringTheCall = false;
  keys.duringSpin = [&] {
    // Acts only once, in the first call that waits, and not at all if the sheet is gone.
    if (!settings || triedDuringTheCall) return;
    triedDuringTheCall = true;
    EXPECT_TRUE(settings->keyStoreCallRunning());
    EXPECT_FALSE(settings->canDismiss());
    click(settings->saveTextButton());                  // a second press of the same button
    typeInto(settings->textAddress(), "/other");        // an edit of what is being saved
    click(settings->doneButton());                      // closing the sheet under the call
    pressKey(settings, Qt::Key_Escape);
  };
  // Returns only when the key store has answered, so the hook has run by the next line.
  click(settings->saveTextButton());
  EXPECT_TRUE(triedDuringTheCall);
  EXPECT_EQ(keys.saves, 1);
  // The text typed during the call reached neither the model nor the stored settings, and the key
  // lies under the address that was on screen when the button was pressed.
  EXPECT_EQ(model.aiAPIBaseURL(), "https://text.example.com/v1");
  EXPECT_EQ(keys.memory.keys().at("https://text.example.com/v1/chat/completions"), "sk-text");
  EXPECT_EQ(store.string("aiAPIBaseURL"), "https://text.example.com/v1");
  EXPECT_TRUE(model.aiSettingsPresented());
  ASSERT_TRUE(settings);
  EXPECT_FALSE(settings->keyStoreCallRunning());
  // The controls are enabled again through events, so these run before the buttons are checked.
  settleEvents();
  EXPECT_TRUE(settings->saveTextButton()->isEnabled()) << "the controls take input again after the call";
  EXPECT_TRUE(settings->doneButton()->isEnabled());
  EXPECT_EQ(settings->statusText()->text(), "接口配置已保存，密钥保存在系统密钥环");
}

TEST_F(SpinningKeys, TheSheetsMayGoAwayWhileTheKeyStoreWaits) {
  // Deletes the workspace, and the settings sheet with it, while the click handler of its button
  // is still waiting further up the stack. Whatever runs after the key store's answer must
  // therefore check that the sheet still exists before it touches it.
  keys.duringSpin = [&] { delete workspace; };
  click(settings->saveTextButton());
  settleEvents();
  EXPECT_FALSE(workspace);
  EXPECT_FALSE(settings);
  EXPECT_EQ(keys.saves, 1);
  // The save still finishes, since the model outlives the sheets and takes the result.
  EXPECT_EQ(model.aiStatus(), "接口配置已保存，密钥保存在系统密钥环");
}

TEST_F(SpinningKeys, AClosedFlagWaitsForTheCallBeforeTheSheetCloses) {
  keys.duringSpin = [&] {
    // Closing by the model's flag goes past the disabled buttons, so the sheet has to hold itself
    // back while the call runs. Settling the events here gives it every chance to close too early.
    model.setAiSettingsPresented(false);
    settleEvents();
    EXPECT_TRUE(settings) << "the sheet stays until its call is back";
  };
  click(settings->saveTextButton());
  EXPECT_TRUE(waitUntil([&] { return !settings; }));
  // Only the settings sheet goes. The workspace that presented it stays open.
  EXPECT_TRUE(workspace);
}

}  // namespace
}  // namespace cueloom
