// The sheet in which the user chooses the font family and the face of the live title style, over the
// style sheet: the installed families with their names and a sample in their own font, a search by
// Chinese, pinyin and English keys, the faces of the current family, and the style's live preview.
// Every choice is written into the style at once; "完成" (the default button, Return) only closes.
#pragma once

#include <QString>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/loom_sheet.h"
#include "core/system_fonts.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QWidget;

namespace cueloom {

class FontFamilyListModel;
class ModelObserver;
class SubtitleStylePreview;

// The families a search shows: every family in catalogue order for a query of only white space;
// otherwise the families the query matches, the better rank first, then by label as a file browser
// orders names, then in catalogue order.
std::vector<const InstalledFontFamily*> visibleFonts(const std::vector<InstalledFontFamily>& families,
                                                     std::string_view query);

class InstalledFontPicker : public LoomSheet {
  Q_OBJECT

 public:
  // `language` follows "选择字体 · " in the title; `initialSample` is the sample while the preview
  // text is blank. `fonts` must outlive the sheet.
  InstalledFontPicker(LoomModel& model, const QString& language, const QString& initialSample,
                      QWidget* parent = nullptr, const FontCatalogue& fonts = SystemFonts::catalogue());
  ~InstalledFontPicker() override;

  // The text drawn in every row and in the preview.
  QString sample() const;
  // The family of the style's font.
  std::string currentFamily() const;
  // The face the face pop-up stands on: the style's face, else the family's default face, else "Regular".
  std::string shownFace() const;
  // The families listed now.
  const std::vector<const InstalledFontFamily*>& listed() const;

  QLineEdit* searchField() const { return search_; }
  QToolButton* searchButton() const { return searchButton_; }
  QToolButton* clearButton() const { return clear_; }
  QLineEdit* previewField() const { return previewText_; }
  QListView* familyList() const { return list_; }
  QLabel* emptyLabel() const { return empty_; }
  QLabel* fontLabel() const { return fontLabel_; }
  QWidget* faceRow() const { return faceRow_; }
  QComboBox* facePicker() const { return faces_; }
  QPushButton* doneButton() const { return done_; }
  SubtitleStylePreview* preview() const { return preview_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void refresh();
  void search();
  void chooseFamily(const std::string& family);
  void updateSample();

  const FontCatalogue& fonts_;
  QString initialSample_;
  bool appeared_ = false;
  std::string family_;
  std::vector<InstalledFontFace> familyFaces_;

  QLineEdit* search_;
  QToolButton* searchButton_;
  QToolButton* clear_;
  QLineEdit* previewText_;
  FontFamilyListModel* rows_;
  QListView* list_;
  QLabel* empty_;
  QStackedWidget* listStack_;
  QLabel* fontLabel_;
  QWidget* faceRow_;
  QComboBox* faces_;
  QPushButton* done_;
  SubtitleStylePreview* preview_;
  ModelObserver* observer_;
};

}  // namespace cueloom
