// Small pieces the tool sheets are built of: plain-text labels in the sheets' type sizes, buttons that
// never answer Return, and the small busy indicator of a status row.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QTimer;

namespace cueloom::sheets {

// A label showing `text` as plain text (outside text is never read as markup), in the system font.
QLabel* plainLabel(const QString& text, double pixels, QFont::Weight weight, const QColor& colour,
                   QWidget* parent = nullptr);
// The same, wrapped to the width it is given and selectable with the mouse so it can be copied.
QLabel* selectableLabel(const QString& text, double pixels, const QColor& colour, QWidget* parent = nullptr);
// A button in the toolkit's look whose title is shown as typed; Return never clicks it.
QPushButton* sheetButton(const QString& title, QWidget* parent = nullptr);
// The system's fixed-pitch font at the given size, for times and counters.
QFont monospacedFont(double pixels);
// The header of a sheet with a brand line: the title in 22 px light ink over "KESTRAN  /  <brandWord>",
// and `trailing` (its close button) at the top of the far end.
QHBoxLayout* brandedHeader(const QString& title, const QString& brandWord, QWidget* trailing);
// Sets a label's text only when it differs (a refresh that changes nothing leaves it untouched).
void setLabelText(QLabel* label, const QString& text);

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
