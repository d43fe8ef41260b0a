// A colour well: a swatch of the colour it shows (over a checkerboard where it is transparent) that
// opens the colour picker when clicked. The picker is Qt's own dialog, opened window-modal with open()
// so that nothing blocks; the well reports the colour the user takes with its OK button.
#pragma once

#include <QColor>
#include <QPointer>
#include <QPushButton>

#include <QColorDialog>

namespace cueloom {

class ColourWell : public QPushButton {
  Q_OBJECT

 public:
  // `title` names the well for accessibility and titles its picker; `showsAlpha` offers an opacity
  // control in the picker.
  ColourWell(const QString& title, bool showsAlpha, QWidget* parent = nullptr);

  const QColor& colour() const { return colour_; }
  void setColour(const QColor& colour);
  // The picker while it is open.
  QColorDialog* picker() const { return picker_; }

 signals:
  void picked(const QColor& colour);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void openPicker();

  QString title_;
  bool showsAlpha_;
  QColor colour_ = Qt::white;
  QPointer<QColorDialog> picker_;
};

}  // namespace cueloom
