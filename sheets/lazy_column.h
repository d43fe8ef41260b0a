// A vertical scroll list whose entries are made only as they come near the visible part: the list knows
// how to make each entry and builds them in order, a batch at a time, while the user scrolls towards
// the end. A list of ten thousand entries starts with a few dozen widgets.
#pragma once

#include <QPointer>
#include <QScrollArea>
#include <cstddef>
#include <functional>
#include <vector>

class QVBoxLayout;

namespace cueloom::sheets {

class LazyColumn : public QScrollArea {
  Q_OBJECT

 public:
  using Maker = std::function<QWidget*()>;

  // `spacing` lies between entries; `margins` around them all.
  explicit LazyColumn(int spacing, QWidget* parent = nullptr, QMargins margins = {});

  // Replaces every entry; the built widgets go (deleted later, so an entry may be replaced from inside
  // one of its own signals) and the view scrolls back to the top.
  void reset(std::vector<Maker> makers);
  // Replaces the entries from `position` on, keeping those before it and the scroll position.
  void replaceFrom(size_t position, std::vector<Maker> makers);
  void insertAt(size_t position, Maker maker);
  void removeAt(size_t position);

  size_t size() const { return makers_.size(); }
  // How many entries have widgets so far: the first ones, in order.
  size_t builtCount() const { return built_.size(); }
  // The entry's widget; nothing while it is not built yet.
  QWidget* widgetAt(size_t position) const;

  // Entries built in one go.
  static constexpr size_t batch = 8;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void dropBuiltFrom(size_t position);
  // Builds the next batch while the end of what is built lies within a page of the visible part.
  void fill();
  void scheduleFill();

  QWidget* content_;
  QVBoxLayout* layout_;
  std::vector<Maker> makers_;
  std::vector<QPointer<QWidget>> built_;
  bool fillPending_ = false;
};

}  // namespace cueloom::sheets
