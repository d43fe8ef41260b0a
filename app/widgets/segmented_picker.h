// A segmented choice: a row of connected buttons of which at most one is down, with a title for
// accessibility. It reports only the user's choices (activated), never a value the view set.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <vector>

class QButtonGroup;
class QPushButton;

namespace cueloom {

class SegmentedPicker : public QWidget {
  Q_OBJECT

 public:
  SegmentedPicker(const QString& title, const QStringList& segments, QWidget* parent = nullptr);

  // The segment shown down; -1 or a number outside the segments shows none down.
  void setCurrent(int index);
  int current() const;
  QPushButton* segment(int index) const { return buttons_.at(static_cast<size_t>(index)); }
  int count() const { return static_cast<int>(buttons_.size()); }

 signals:
  void activated(int index);

 private:
  QButtonGroup* group_;
  std::vector<QPushButton*> buttons_;
};

}  // namespace cueloom
