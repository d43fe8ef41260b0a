// The style sheet: how the titles look and what canvas they are made for (font, size, distance from
// the bottom, colours, outline, shadow, frame rate, canvas), with a live preview, and the named style
// presets applied and saved. Every control writes one field of the live style at once; there is no
// apply or cancel step. Only "完成" closes the sheet.
#pragma once

#include <QPointer>
#include <QString>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/loom_sheet.h"
#include "core/options.h"
#include "core/system_fonts.h"
#include "core/uuid.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;

namespace cueloom {

class ColourWell;
class InstalledFontPicker;
class LocaleNumberField;
class ModelObserver;
class SavePresetAlert;
class StyleStepper;
class SubtitleStylePreview;

class SubtitleStyleWorkspace : public LoomSheet {
  Q_OBJECT

 public:
  // `fonts` must outlive the sheet; the font picker it opens uses it too.
  explicit SubtitleStyleWorkspace(LoomModel& model, QWidget* parent = nullptr,
                                  const FontCatalogue& fonts = SystemFonts::catalogue());
  ~SubtitleStyleWorkspace() override;

  // Neither Esc nor the window's close button dismisses the sheet.
  bool canDismiss() const override { return false; }

  // The note line's fixed hint, shown while there is no note.
  static QString hint();
  const QString& note() const { return note_; }
  // True while the font picker is open over the sheet.
  bool choosingFont() const;
  InstalledFontPicker* fontPicker() const;
  SavePresetAlert* presetAlert() const;

  // The three canvases of the canvas picker: title and height.
  static const std::vector<std::pair<QString, int64_t>>& canvases();

  QLabel* titleLabel() const { return title_; }
  SubtitleStylePreview* preview() const { return preview_; }
  QPushButton* presetButton() const { return presetButton_; }
  QMenu* presetMenu() const { return presetMenu_; }
  QPushButton* savePresetButton() const { return savePreset_; }
  QPushButton* fontButton() const { return fontButton_; }
  QLabel* fontButtonLabel() const { return fontName_; }
  LocaleNumberField* sizeField() const { return size_; }
  LocaleNumberField* bottomField() const { return bottom_; }
  ColourWell* textColourWell() const { return fontColour_; }
  QCheckBox* strokeToggle() const { return stroke_; }
  QWidget* strokeColourRow() const { return strokeColourRow_; }
  ColourWell* strokeColourWell() const { return strokeColour_; }
  StyleStepper* strokeWidthStepper() const { return strokeWidth_; }
  QCheckBox* shadowToggle() const { return shadow_; }
  QWidget* shadowColourRow() const { return shadowColourRow_; }
  ColourWell* shadowColourWell() const { return shadowColour_; }
  StyleStepper* shadowBlurStepper() const { return shadowBlur_; }
  QComboBox* frameRatePicker() const { return rate_; }
  QComboBox* canvasPicker() const { return canvas_; }
  QLabel* noteLabel() const { return noteLabel_; }
  QPushButton* doneButton() const { return done_; }

 protected:
  bool showStatus(const std::string& text) override;

 private:
  QWidget* buildForm();
  void refresh();
  void fillPresetMenu();
  void applyPreset(const Uuid& id);
  void openPresetAlert();
  void savePreset(const QString& name);
  void openFontPicker();
  void setNote(const QString& note);
  void writeColour(std::string Options::*field, const QColor& colour);

  const FontCatalogue& fonts_;
  QString note_;
  QPointer<InstalledFontPicker> picker_;
  QPointer<SavePresetAlert> alert_;

  QLabel* title_;
  SubtitleStylePreview* preview_;
  QPushButton* presetButton_;
  QMenu* presetMenu_;
  QPushButton* savePreset_;
  QPushButton* fontButton_;
  QLabel* fontName_;
  LocaleNumberField* size_;
  LocaleNumberField* bottom_;
  ColourWell* fontColour_;
  QCheckBox* stroke_;
  QWidget* strokeColourRow_;
  ColourWell* strokeColour_;
  QWidget* strokeWidthRow_;
  StyleStepper* strokeWidth_;
  QCheckBox* shadow_;
  QWidget* shadowColourRow_;
  ColourWell* shadowColour_;
  QWidget* shadowBlurRow_;
  StyleStepper* shadowBlur_;
  QComboBox* rate_;
  QComboBox* canvas_;
  QLabel* noteLabel_;
  QPushButton* done_;
  ModelObserver* observer_;
};

}  // namespace cueloom
