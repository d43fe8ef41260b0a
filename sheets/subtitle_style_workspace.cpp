/*
 * Shows the model's subtitle options as a form under a live preview and writes each edit straight
 * back to the model. The sheet keeps no copy of the options: the controls change them through the
 * model, and refresh() reads them back into the controls. It runs at the end of the constructor,
 * is handed to a ModelObserver, and is called directly where an edit changes which rows show or
 * may not be taken as chosen. Presets and the font are chosen through a menu and two windows
 * opened from here, and their outcome is reported in the note at the foot.
 */
#include "sheets/subtitle_style_workspace.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <exception>

#include "app/action_label.h"
#include "app/kst_theme.h"
#include "app/model_observer.h"
#include "app/qt_text.h"
#include "app/style_colour.h"
#include "app/subtitle_style_preview.h"
#include "app/symbols.h"
#include "app/widgets/colour_well.h"
#include "app/widgets/locale_number_field.h"
#include "app/widgets/plain_label.h"
#include "app/widgets/rounded_box.h"
#include "app/widgets/sheet_brand_line.h"
#include "app/widgets/style_stepper.h"
#include "app/widgets/toggle_switch.h"
#include "core/frame_rate.h"
#include "core/style_presets.h"
#include "core/text.h"
#include "model/loom_model.h"
#include "sheets/installed_font_picker.h"
#include "sheets/save_preset_alert.h"

namespace cueloom {

namespace {

// A row of the settings form: the label on the leading side, the control on the trailing side.
QWidget* formRow(const QString& label, QWidget* control, QWidget* parent) {
  // The row takes ownership of the control. With a label, the control keeps its own width at the
  // trailing edge; with an empty one it fills the row, as the steppers do, which carry their own
  // title. The returned row matters where refresh() hides label and control together.
  auto* row = new QWidget(parent);
  row->setMinimumHeight(34);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(12, 4, 12, 4);
  if (!label.isEmpty()) {
    layout->addWidget(plainLabel(label, systemFont(13), row));
    layout->addStretch(1);
    layout->addWidget(control);
  } else {
    layout->addWidget(control, 1);
  }
  control->setParent(row);
  return row;
}

// A group of form rows on a rounded box.
RoundedBox* formGroup(QWidget* parent) {
  // buildForm() casts the group's layout() to QVBoxLayout without a check, so the layout made here
  // must stay of that type.
  auto* group = new RoundedBox(whiteAt(0.04), 8, parent);
  auto* layout = new QVBoxLayout(group);
  layout->setContentsMargins(0, 4, 0, 4);
  layout->setSpacing(0);
  return group;
}

QCheckBox* toggle(const QString& name) { return new ToggleSwitch(name); }

// The visible label is a separate widget in the row, so the box gets the name itself for screen
// readers. It has no parent until formRow() places it.
QComboBox* picker(const QString& name) {
  auto* box = new QComboBox;
  box->setAccessibleName(name);
  box->setMinimumWidth(170);
  return box;
}

}  // namespace

// The position in this list is also the position in the canvas picker, and the number is the
// canvas height in pixels. refresh() finds the entry by height alone, so the heights must differ
// from each other; a canvas 720 high matches none and leaves the picker without a choice.
const std::vector<std::pair<QString, int64_t>>& SubtitleStyleWorkspace::canvases() {
  static const std::vector<std::pair<QString, int64_t>> list = {
      {QStringLiteral("4K 3840 × 2160"), 2160},
      {QStringLiteral("HD 1920 × 1080"), 1080},
      {QStringLiteral("竖屏 1080 × 1920"), 1920},
  };
  return list;
}

QString SubtitleStyleWorkspace::hint() {
  return QStringLiteral("预设保存字体、字号、颜色、位置、描边和阴影；切换画面时字号按比例适配。");
}

SubtitleStyleWorkspace::SubtitleStyleWorkspace(LoomModel& model, QWidget* parent, const FontCatalogue& fonts)
    : LoomSheet(model, QSize(470, 650), parent, 24), fonts_(fonts) {
  setWindowTitle(QStringLiteral("字幕样式"));
  QVBoxLayout* column = contentColumn(16);

  // Header: the title over the brand line, then "完成".
  auto* header = new QHBoxLayout;
  auto* titles = new QVBoxLayout;
  titles->setSpacing(4);
  title_ = plainLabel(QString(), systemFont(22, QFont::Light), this);
  titles->addWidget(title_);
  titles->addWidget(sheetBrandLine(QStringLiteral("TYPOGRAPHY"), this));
  header->addLayout(titles);
  header->addStretch(1);
  done_ = new QPushButton(QStringLiteral("完成"), this);
  KSTPrimaryButtonStyle::apply(done_);
  connect(done_, &QPushButton::clicked, this, [this] { this->model().setSettingsVisible(false); });
  header->addWidget(done_, 0, Qt::AlignTop);
  column->addLayout(header);

  // The live preview.
  auto* previewBox = new RoundedBox(blackAt(0.5), 10, this);
  // A fixed height keeps the form below in place whatever font size is previewed.
  previewBox->setFixedHeight(76);
  auto* previewLayout = new QVBoxLayout(previewBox);
  previewLayout->setContentsMargins(0, 0, 0, 0);
  preview_ = new SubtitleStylePreview(previewBox, fonts_);
  previewLayout->addWidget(preview_);
  column->addWidget(previewBox);

  // Presets: the menu of saved ones and the button that saves the current style.
  auto* presets = new QHBoxLayout;
  presetButton_ = new QPushButton(QStringLiteral("样式预设"), this);
  // Qt makes push buttons in a dialog auto-default, so Return in a number field could otherwise
  // press this one.
  presetButton_->setAutoDefault(false);
  presetButton_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  presetMenu_ = new QMenu(presetButton_);
  presetButton_->setMenu(presetMenu_);
  // The menu is filled each time it opens, so it needs no upkeep when presets are added or
  // removed.
  connect(presetMenu_, &QMenu::aboutToShow, this, &SubtitleStyleWorkspace::fillPresetMenu);
  presets->addWidget(presetButton_, 1);
  savePreset_ = new QPushButton(this);
  savePreset_->setAutoDefault(false);
  setActionLabel(savePreset_, "plus", QStringLiteral("保存预设"));
  // The symbol is a mask: drawn in the label's colour, not black on the dark button.
  savePreset_->setIcon(QIcon(symbolPixmap("plus", savePreset_->iconSize(), KSTTheme::ink(), devicePixelRatioF())));
  connect(savePreset_, &QPushButton::clicked, this, &SubtitleStyleWorkspace::openPresetAlert);
  presets->addWidget(savePreset_);
  column->addLayout(presets);

  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  // The form follows the viewport's width, and its height may change as refresh() hides and shows
  // rows.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll->setWidget(buildForm());
  scroll->viewport()->setAutoFillBackground(false);
  // Must follow setWidget(), which turns the background filling of its widget on.
  scroll->widget()->setAutoFillBackground(false);
  column->addWidget(scroll, 1);

  noteLabel_ = plainLabel(hint(), systemFont(10), this);
  noteLabel_->setWordWrap(true);
  QPalette dimmed = noteLabel_->palette();
  dimmed.setColor(QPalette::WindowText, KSTTheme::secondaryLabel());
  noteLabel_->setPalette(dimmed);
  // Room for three lines and 2 px: with a line spacing of 13 that is 41 px. A long status message
  // cannot squeeze the form further than that.
  noteLabel_->setMaximumHeight(QFontMetrics(noteLabel_->font()).lineSpacing() * 3 + 2);
  column->addWidget(noteLabel_);

  observer_ = new ModelObserver(model, this, [this] { refresh(); });
  // Comes last: the controls were made without values, and refresh() needs them all to exist.
  refresh();
}

SubtitleStyleWorkspace::~SubtitleStyleWorkspace() = default;

// picker_ is set while the font picker is open and cleared when it finishes, so the pointer
// doubles as the state.
bool SubtitleStyleWorkspace::choosingFont() const { return picker_ != nullptr; }
InstalledFontPicker* SubtitleStyleWorkspace::fontPicker() const { return picker_; }
SavePresetAlert* SubtitleStyleWorkspace::presetAlert() const { return alert_; }

// Creates the controls and connects them, but sets no values from the model. The form has no
// parent here; the scroll area takes ownership in setWidget(). Controls and rows that refresh()
// needs later are kept in members, the rest are locals.
QWidget* SubtitleStyleWorkspace::buildForm() {
  auto* form = new QWidget;
  auto* layout = new QVBoxLayout(form);
  layout->setContentsMargins(0, 0, 6, 0);
  layout->setSpacing(12);

  RoundedBox* look = formGroup(form);
  auto* rows = static_cast<QVBoxLayout*>(look->layout());

  fontButton_ = new QPushButton;
  fontButton_->setAutoDefault(false);
  fontButton_->setFlat(true);
  fontButton_->setCursor(Qt::PointingHandCursor);
  fontButton_->setAccessibleName(QStringLiteral("字体"));
  // The button has no text of its own: a layout inside it holds the font name and the chevron.
  // Both labels let the mouse through, so a click on them lands on the button.
  auto* fontContent = new QHBoxLayout(fontButton_);
  fontContent->setContentsMargins(8, 2, 8, 2);
  fontContent->setSpacing(5);
  fontName_ = plainLabel(QString(), systemFont(13), fontButton_);
  fontName_->setAttribute(Qt::WA_TransparentForMouseEvents);
  // refresh() reads this maximum back as the width at which it shortens the name.
  fontName_->setMaximumWidth(240);
  auto* chevron = new QLabel(fontButton_);
  chevron->setPixmap(symbolPixmap("chevron.down", QSize(9, 9), KSTTheme::ink(), devicePixelRatioF()));
  chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
  fontContent->addWidget(fontName_);
  fontContent->addWidget(chevron);
  connect(fontButton_, &QPushButton::clicked, this, &SubtitleStyleWorkspace::openFontPicker);
  rows->addWidget(formRow(QStringLiteral("字体"), fontButton_, look));

  size_ = new LocaleNumberField;
  size_->setAccessibleName(QStringLiteral("字号"));
  size_->setFixedWidth(110);
  // No refresh() follows here, unlike with the switches below, because no row is shown or hidden
  // by the size.
  connect(size_, &LocaleNumberField::edited, this, [this](double value) {
    this->model().changeOptions([&](Options& options) { options.fontSize = value; });
  });
  rows->addWidget(formRow(QStringLiteral("字号"), size_, look));

  bottom_ = new LocaleNumberField;
  bottom_->setAccessibleName(QStringLiteral("底部留白 %"));
  bottom_->setFixedWidth(110);
  connect(bottom_, &LocaleNumberField::edited, this, [this](double value) {
    this->model().changeOptions([&](Options& options) { options.bottomPercent = value; });
  });
  rows->addWidget(formRow(QStringLiteral("底部留白 %"), bottom_, look));

  fontColour_ = new ColourWell(QStringLiteral("文字颜色"), false);
  // The pointer to member tells writeColour() which option to set, so the three wells share one
  // writer.
  connect(fontColour_, &ColourWell::picked, this,
          [this](const QColor& colour) { writeColour(&Options::fontColor, colour); });
  rows->addWidget(formRow(QStringLiteral("文字颜色"), fontColour_, look));

  stroke_ = toggle(QStringLiteral("描边"));
  // clicked comes from the user only. setChecked() in refresh() does not emit it, so showing the
  // model's value never writes it back; toggled would.
  connect(stroke_, &QCheckBox::clicked, this, [this](bool on) {
    this->model().changeOptions([&](Options& options) { options.strokeEnabled = on; });
    // Shows or hides the colour and width rows that belong to the switch.
    refresh();
  });
  rows->addWidget(formRow(QStringLiteral("描边"), stroke_, look));

  strokeColour_ = new ColourWell(QStringLiteral("描边颜色"), true);
  connect(strokeColour_, &ColourWell::picked, this,
          [this](const QColor& colour) { writeColour(&Options::strokeColor, colour); });
  strokeColourRow_ = formRow(QStringLiteral("描边颜色"), strokeColour_, look);
  rows->addWidget(strokeColourRow_);

  strokeWidth_ = new StyleStepper(QStringLiteral("粗细 "), 0.5, 20, 0.5, 1);
  connect(strokeWidth_, &StyleStepper::stepped, this, [this](double value) {
    this->model().changeOptions([&](Options& options) { options.strokeWidth = value; });
  });
  strokeWidthRow_ = formRow(QString(), strokeWidth_, look);
  rows->addWidget(strokeWidthRow_);

  shadow_ = toggle(QStringLiteral("阴影"));
  connect(shadow_, &QCheckBox::clicked, this, [this](bool on) {
    this->model().changeOptions([&](Options& options) { options.shadowEnabled = on; });
    refresh();
  });
  rows->addWidget(formRow(QStringLiteral("阴影"), shadow_, look));

  shadowColour_ = new ColourWell(QStringLiteral("阴影颜色"), true);
  connect(shadowColour_, &ColourWell::picked, this,
          [this](const QColor& colour) { writeColour(&Options::shadowColor, colour); });
  shadowColourRow_ = formRow(QStringLiteral("阴影颜色"), shadowColour_, look);
  rows->addWidget(shadowColourRow_);

  shadowBlur_ = new StyleStepper(QStringLiteral("模糊 "), 0, 30, 1, 0);
  connect(shadowBlur_, &StyleStepper::stepped, this, [this](double value) {
    this->model().changeOptions([&](Options& options) { options.shadowBlur = value; });
  });
  shadowBlurRow_ = formRow(QString(), shadowBlur_, look);
  rows->addWidget(shadowBlurRow_);
  layout->addWidget(look);

  // The project: frame rate and canvas.
  auto* heading = plainLabel(QStringLiteral("项目"), systemFont(11, QFont::DemiBold), form);
  QPalette dimmed = heading->palette();
  dimmed.setColor(QPalette::WindowText, KSTTheme::secondaryLabel());
  heading->setPalette(dimmed);
  heading->setContentsMargins(12, 0, 0, 0);
  layout->addWidget(heading);
  RoundedBox* project = formGroup(form);
  auto* projectRows = static_cast<QVBoxLayout*>(project->layout());
  rate_ = picker(QStringLiteral("帧率"));
  for (const FrameRate& rate : FrameRate::all()) rate_->addItem(qs(rate.label));
  // Like clicked above, activated is not emitted by setCurrentIndex(), so refresh() cannot trigger
  // a change of rate. The items were added in the order of FrameRate::all(), which is why the
  // index can be used in that list.
  connect(rate_, &QComboBox::activated, this, [this](int index) {
    const auto& rates = FrameRate::all();
    if (index < 0 || index >= static_cast<int>(rates.size())) return;
    const FrameRate rate = rates[static_cast<size_t>(index)];
    if (rate == this->model().options().rate) return;  // the rate shown: nothing to change
    act([&] { this->model().setFrameRate(rate); });
    // The box already shows the new choice. If the model's rate is still the old one after act(),
    // this puts the old entry back.
    refresh();
  });
  projectRows->addWidget(formRow(QStringLiteral("帧率"), rate_, project));
  canvas_ = picker(QStringLiteral("画面"));
  for (const auto& [title, height] : canvases()) canvas_->addItem(title, QVariant::fromValue<qlonglong>(height));
  connect(canvas_, &QComboBox::activated, this, [this](int index) {
    if (index < 0 || index >= static_cast<int>(canvases().size())) return;
    const int64_t height = canvases()[static_cast<size_t>(index)].second;
    // The entry shown follows the height alone, so choosing it again changes nothing (a 1080 × 1080
    // canvas stays square).
    if (height == this->model().options().height) return;
    act([&] { this->model().setCanvasHeight(height); });
    refresh();
  });
  projectRows->addWidget(formRow(QStringLiteral("画面"), canvas_, project));
  layout->addWidget(project);
  layout->addStretch(1);
  return form;
}

// Copies the model's state into the controls and may run at any time after construction, also in
// the middle of a user's edit. It writes nothing to the model.
void SubtitleStyleWorkspace::refresh() {
  const LoomModel& model = this->model();
  const Options& options = model.options();
  // With tracks the title is the active label followed by 样式; without them it is the general
  // title.
  const QString title = model.hasTracks() ? qs(model.activeLabel()) + QStringLiteral("样式") : QStringLiteral("字幕样式");
  if (title_->text() != title) title_->setText(title);
  preview_->setOptions(options);
  preview_->setSample(qs(model.fontPreviewText()));
  const QString fontName = qs(fonts_.displayName(options.font));
  if (fontName_->text() != fontName) {
    // A name wider than the label's maximum of 240 px ends in an ellipsis, and the tooltip holds
    // it in full. The button is measured after this, so it fits the text as shown.
    fontName_->setText(QFontMetrics(fontName_->font()).elidedText(fontName, Qt::ElideRight, fontName_->maximumWidth()));
    fontButton_->setToolTip(plainToolTip(fontName));
    fontButton_->setFixedSize(fontButton_->layout()->sizeHint());  // a button does not size to its layout
  }
  size_->setValue(options.fontSize);
  bottom_->setValue(options.bottomPercent);
  fontColour_->setColour(styleColour(options.fontColor));
  if (stroke_->isChecked() != options.strokeEnabled) stroke_->setChecked(options.strokeEnabled);
  // The rows are hidden, not emptied: the colour and width below are set even while the stroke is
  // off, so they are right as soon as the rows appear.
  strokeColourRow_->setVisible(options.strokeEnabled);
  strokeWidthRow_->setVisible(options.strokeEnabled);
  strokeColour_->setColour(styleColour(options.strokeColor));
  strokeWidth_->setValue(options.strokeWidth);
  if (shadow_->isChecked() != options.shadowEnabled) shadow_->setChecked(options.shadowEnabled);
  shadowColourRow_->setVisible(options.shadowEnabled);
  shadowBlurRow_->setVisible(options.shadowEnabled);
  shadowColour_->setColour(styleColour(options.shadowColor));
  shadowBlur_->setValue(options.shadowBlur);

  // -1 stays when no entry equals the current rate, and the box then shows no choice instead of a
  // wrong one.
  int rateIndex = -1;
  const auto& rates = FrameRate::all();
  for (size_t i = 0; i < rates.size(); ++i) {
    if (rates[i] == options.rate) rateIndex = static_cast<int>(i);
  }
  if (rate_->currentIndex() != rateIndex) rate_->setCurrentIndex(rateIndex);
  int canvasIndex = -1;
  for (size_t i = 0; i < canvases().size(); ++i) {
    if (canvases()[i].second == options.height) canvasIndex = static_cast<int>(i);
  }
  if (canvas_->currentIndex() != canvasIndex) canvas_->setCurrentIndex(canvasIndex);

  const QString note = note_.isEmpty() ? hint() : note_;
  if (noteLabel_->text() != note) noteLabel_->setText(note);
}

bool SubtitleStyleWorkspace::showStatus(const std::string& text) {
  setNote(qs(text));
  return true;
}

// The text is kept in note_ because refresh() rewrites the label each time. It stays until the
// next note; an empty one brings back hint().
void SubtitleStyleWorkspace::setNote(const QString& note) {
  note_ = note;
  refresh();
}

void SubtitleStyleWorkspace::fillPresetMenu() {
  // Also deletes the actions of the last opening, and their connections with them.
  presetMenu_->clear();
  const std::vector<SubtitleStylePreset>& presets = model().stylePresets();
  if (presets.empty()) {
    // A disabled entry, so the menu still opens and says why there is nothing to choose.
    presetMenu_->addAction(QStringLiteral("还没有保存的预设"))->setEnabled(false);
    return;
  }
  for (const SubtitleStylePreset& preset : presets) {
    // Qt reads an & in an action's text as the mark of a shortcut letter, so a name typed by the
    // user is passed through literalButtonText() first.
    QAction* action = presetMenu_->addAction(literalButtonText(qs(preset.name)));
    // The id is copied into the handler: a reference into the preset list could dangle if the list
    // changed before the click.
    const Uuid id = preset.id;
    connect(action, &QAction::triggered, this, [this, id] { applyPreset(id); });
  }
}

void SubtitleStyleWorkspace::applyPreset(const Uuid& id) {
  const std::vector<SubtitleStylePreset>& presets = model().stylePresets();
  const auto preset = std::find_if(presets.begin(), presets.end(), [&](const auto& p) { return p.id == id; });
  if (preset == presets.end()) return;  // removed while the menu was open
  // Copied before the options are set, so the note does not depend on the list entry still being
  // there.
  const std::string name = preset->name;
  act([&] {
    // The current options are the base the preset is applied to, and the result replaces them as a
    // whole. The note comes after, so an exception from setOptions() skips it.
    Options applied = preset->applying(model().options());
    model().setOptions(std::move(applied));
    setNote(QStringLiteral("已应用「") + qs(name) + QStringLiteral("」"));
  });
}

void SubtitleStyleWorkspace::openPresetAlert() {
  // One alert at a time: a second click while it is open does nothing.
  if (alert_) return;
  auto* alert = new SavePresetAlert(this);
  // The alert is deleted when it closes, so no handler here has to do it, unlike for the font
  // picker. The name arrives through saveRequested.
  alert->setAttribute(Qt::WA_DeleteOnClose);
  alert->nameField()->clear();
  connect(alert, &SavePresetAlert::saveRequested, this, &SubtitleStyleWorkspace::savePreset);
  alert_ = alert;
  alert->open();
}

void SubtitleStyleWorkspace::savePreset(const QString& name) {
  // The preset file is written here, before the note says so.
  act([&] {
    model().saveStylePreset(ss(name));
    // The model gets the name as typed, while the note shows it trimmed: a name typed with a space
    // on each side appears without them between the brackets.
    setNote(QStringLiteral("已保存「") + qs(text::trimWhiteSpaceAndLineBreaks(ss(name))) + QStringLiteral("」"));
  });
}

void SubtitleStyleWorkspace::openFontPicker() {
  if (picker_) return;
  auto* picker = new InstalledFontPicker(model(), qs(model().activeLabel()), qs(model().fontPreviewText()), this, fonts_);
  // open() does not wait, so the end is handled here. The picker is still emitting this signal,
  // hence deleteLater() instead of delete; picker_ is cleared at once so that the button can open
  // a new one.
  connect(picker, &QDialog::finished, this, [this, picker] {
    picker->deleteLater();
    picker_ = nullptr;
  });
  picker_ = picker;
  picker->open();
}

// Sets one colour option, chosen by the member pointer. A colour that styleColourText() gives no
// text for is dropped and the option keeps its value.
void SubtitleStyleWorkspace::writeColour(std::string Options::*field, const QColor& colour) {
  const std::optional<std::string> text = styleColourText(colour);
  if (!text) return;
  model().changeOptions([&](Options& options) { options.*field = *text; });
  // Shows the colour as read back from the stored text, so the well and the preview agree with the
  // options.
  refresh();
}

}  // namespace cueloom
