// The panel's status row: a small dot and the model's failure (red dot, red text) or else its message
// (accent dot, secondary text), at most two lines, the second cut at its end when the text is longer.
// The row is hidden while there is neither a failure nor a message; an empty failure still shows the
// red dot.
#pragma once

#include <QString>
#include <QWidget>
#include <optional>
#include <string>

class QLabel;

namespace cueloom {

class StatusRow : public QWidget {
  Q_OBJECT

 public:
  explicit StatusRow(QWidget* parent = nullptr);

  // Shows the failure when there is one, else the message; hides the row when neither is there.
  void setStatus(const std::optional<std::string>& failure, const std::string& message);

  // The whole text shown, before it is cut to two lines, and whether it is the failure.
  QString text() const { return text_; }
  bool showsFailure() const { return failure_; }
  // The text as laid out: at most two lines.
  QString shownText() const;
  QColor dotColour() const;
  QColor textColour() const;

  // The red of failures.
  static QColor failureRed();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void layOut();

  QWidget* dot_;
  QLabel* label_;
  QString text_;
  bool failure_ = false;
};

}  // namespace cueloom
