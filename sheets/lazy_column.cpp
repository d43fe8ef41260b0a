/*
 * Keeps a list of widget factories and turns the leading ones into widgets as scrolling needs
 * them. built_ lines up with the start of makers_, so entry i has its widget at built_[i] once
 * made and until then exists as its factory alone. Edits keep the two vectors in step and then run
 * or queue fill(), which weighs the height built so far against the scroll position. Scroll,
 * range, show and resize events queue the same check.
 */
#include "sheets/lazy_column.h"

#include <QMetaObject>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

namespace cueloom::sheets {

LazyColumn::LazyColumn(int spacing, QWidget* parent, QMargins margins)
    : QScrollArea(parent), content_(new QWidget), layout_(new QVBoxLayout(content_)) {
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  viewport()->setAutoFillBackground(false);
  content_->setAutoFillBackground(false);
  layout_->setContentsMargins(margins);
  layout_->setSpacing(spacing);
  // The stretch stays last, since entries are inserted at their own index before it; it holds a
  // short list at the top.
  layout_->addStretch(1);
  setWidget(content_);
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &LazyColumn::scheduleFill);
  // New widgets change the range once they are laid out, so fill() looks again with the new
  // geometry.
  connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &LazyColumn::scheduleFill);
}

void LazyColumn::reset(std::vector<Maker> makers) {
  dropBuiltFrom(0);
  makers_ = std::move(makers);
  verticalScrollBar()->setValue(0);
  fill();
}

void LazyColumn::replaceFrom(size_t position, std::vector<Maker> makers) {
  // A position past the end is clamped, so the new entries are then appended.
  position = std::min(position, makers_.size());
  dropBuiltFrom(position);
  makers_.resize(position);
  for (Maker& maker : makers) makers_.push_back(std::move(maker));
  fill();
}

void LazyColumn::insertAt(size_t position, Maker maker) {
  position = std::min(position, makers_.size());
  // An entry inside the built part is made now; at built_.size() or beyond it waits for fill().
  // The maker has to run before it is moved into makers_.
  if (position < built_.size()) {
    QWidget* widget = maker();
    layout_->insertWidget(static_cast<int>(position), widget);
    built_.insert(built_.begin() + static_cast<std::ptrdiff_t>(position), widget);
  }
  makers_.insert(makers_.begin() + static_cast<std::ptrdiff_t>(position), std::move(maker));
  scheduleFill();
}

void LazyColumn::removeAt(size_t position) {
  if (position >= makers_.size()) return;
  if (position < built_.size()) {
    if (QWidget* widget = built_[position]) {
      layout_->removeWidget(widget);
      widget->hide();
      widget->deleteLater();
    }
    built_.erase(built_.begin() + static_cast<std::ptrdiff_t>(position));
  }
  makers_.erase(makers_.begin() + static_cast<std::ptrdiff_t>(position));
  scheduleFill();
}

QWidget* LazyColumn::widgetAt(size_t position) const {
  return position < built_.size() ? built_[position].data() : nullptr;
}

void LazyColumn::dropBuiltFrom(size_t position) {
  for (size_t i = position; i < built_.size(); ++i) {
    if (QWidget* widget = built_[i]) {
      layout_->removeWidget(widget);
      widget->hide();
      widget->deleteLater();
    }
  }
  if (position < built_.size()) built_.resize(position);
}

void LazyColumn::scheduleFill() {
  if (fillPending_) return;
  fillPending_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared before fill(), so that a scroll bar change during the fill can queue another
        // pass.
        fillPending_ = false;
        fill();
      },
      Qt::QueuedConnection);
}

void LazyColumn::fill() {
  // A list not shown has no width to measure at: it builds its first batch and waits to be shown.
  if (!built_.empty() && !isVisible()) return;
  const int width = std::max(viewport()->width() - layout_->contentsMargins().left() -
                                 layout_->contentsMargins().right(), 1);
  // One page beyond the visible part: with a 600 px viewport at scroll 0 the limit is 1200.
  // Entries of 40 px with spacing 10 and no top margin add 400 a batch, so 1200 still passes the
  // check and building stops at 1600, after 32 entries.
  const int wanted = verticalScrollBar()->value() + 2 * std::max(viewport()->height(), 1);
  // The height of what is built, from the entries' own size hints at the list's width.
  int height = layout_->contentsMargins().top();
  for (const QPointer<QWidget>& widget : built_) {
    if (widget == nullptr) continue;
    height += (widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height()) +
              layout_->spacing();
  }
  while (built_.size() < makers_.size() && (built_.empty() || height <= wanted)) {
    const size_t end = std::min(makers_.size(), built_.size() + batch);
    for (size_t i = built_.size(); i < end; ++i) {
      QWidget* widget = makers_[i]();
      layout_->insertWidget(static_cast<int>(i), widget);
      built_.emplace_back(widget);
      height += (widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height()) +
                layout_->spacing();
    }
  }
}

void LazyColumn::showEvent(QShowEvent* event) {
  QScrollArea::showEvent(event);
  scheduleFill();
}

void LazyColumn::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  scheduleFill();
}

}  // namespace cueloom::sheets
