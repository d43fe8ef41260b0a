// Small pieces the tool sheets are built of: plain-text labels in the sheets' type sizes, the brand
// line under a sheet's title, buttons that never answer Return, the rounded boxes behind editors and
// cards, and the small busy indicator of a status row.
#pragma once

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class QTimer;

namespace cueloom::sheets {

// A label showing `text` as plain text (outside text is never read as markup), in the system font.
QLabel* plainLabel(const QString& text, double pixels, QFont::Weight weight, const QColor& colour,
                   QWidget* parent = nullptr);
// The same, wrapped to the width it is given and selectable with the mouse so it can be copied.
QLabel* selectableLabel(const QString& text, double pixels, const QColor& colour, QWidget* parent = nullptr);
// "KESTRAN  /  " and the word, 9 px medium with 2 px letter spacing in the theme's accent.
QLabel* brandLine(const QString& word, QWidget* parent = nullptr);
// A button in the toolkit's look whose title is shown as typed; Return never clicks it.
QPushButton* sheetButton(const QString& title, QWidget* parent = nullptr);
// The system's fixed-pitch font at the given size, for times and counters.
QFont monospacedFont(double pixels);
// Sets a label's text only when it differs (a refresh that changes nothing leaves it untouched).
void setLabelText(QLabel* label, const QString& text);

// A rounded rectangle filled with white at `fillAlpha`, with an optional 1 px border drawn inside it in
// white at `borderAlpha` (0: none), behind whatever layout it holds.
class RoundedBox : public QFrame {
  Q_OBJECT

 public:
  RoundedBox(double radius, double fillAlpha, double borderAlpha = 0, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double radius_;
  double fillAlpha_;
  double borderAlpha_;
};

// A small indeterminate progress indicator: an arc turning while the widget is shown.
class BusyIndicator : public QWidget {
  Q_OBJECT

 public:
  explicit BusyIndicator(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {14, 14}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QTimer* timer_;
  int angle_ = 0;
};

}  // namespace cueloom::sheets
