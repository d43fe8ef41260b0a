/*
 * Shows one line of text in a rounded field and hands drops to the model. refresh() runs at
 * construction, on a changed prompt and from the observer; it derives the text, the compact look
 * and the tint from the prompt and the loaded source, and paintEvent() draws from those stored
 * values. The drag handlers pass their events to answer_, which keeps one answer from the drag's
 * entry until it leaves or drops.
 */
#include "app/file_drop_area.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <algorithm>

#include "app/kst_theme.h"
#include "app/model_observer.h"
#include "app/qt_text.h"
#include "app/widgets/tint.h"
#include "model/loom_model.h"

namespace cueloom {

FileDropArea::FileDropArea(LoomModel& model, std::optional<QString> prompt, QWidget* parent)
    : QWidget(parent), model_(model), prompt_(std::move(prompt)) {
  setAcceptDrops(true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  new ModelObserver(model_, this, [this] { refresh(); });
  refresh();
}

void FileDropArea::setPrompt(std::optional<QString> prompt) {
  if (prompt == prompt_) return;
  prompt_ = std::move(prompt);
  refresh();
}

void FileDropArea::refresh() {
  const bool loaded = !model_.source().empty();
  QString text;
  if (prompt_)
    text = *prompt_;
  else if (!loaded)
    text = QStringLiteral("拖入 FCP 项目、SRT 或音视频");
  else
    text = qs(model_.source());
  // The two flags differ once a prompt is set: with a source loaded as well, the field keeps its
  // border and centred text but loses its tint.
  const bool compact = !prompt_ && loaded;
  const bool tinted = !loaded;
  if (text == text_ && compact == compact_ && tinted == tinted_) return;
  text_ = text;
  compact_ = compact;
  tinted_ = tinted;
  setAccessibleName(text_);
  update();
}

QRectF FileDropArea::textFrame() const {
  const double inset = compact_ ? 0.0 : 16.0;
  // Centres a 22 px line: at the hinted height of 70 the margin is (70 - 22) / 2 = 24 above and
  // below; under 22 it stays 0.
  const double vertical = std::max((height() - 22.0) / 2.0, 0.0);
  return QRectF(rect()).adjusted(inset, vertical, -inset, -vertical);
}

void FileDropArea::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor& accent = KSTTheme::accent();
  QPainterPath outline;
  outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  if (tinted_) painter.fillPath(outline, atOpacity(accent, 0.04));
  if (bordered()) {
    painter.setPen(QPen(atOpacity(accent, 0.5), 1));
    painter.drawPath(outline);
  }
  const QRectF frame = textFrame();
  painter.setFont(systemFont(14, QFont::Medium));
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(frame, int(textAlignment() | Qt::AlignVCenter),
                   painter.fontMetrics().elidedText(text_, Qt::ElideMiddle, int(frame.width())));
}

// true: the field adds no refusal of its own.
void FileDropArea::dragEnterEvent(QDragEnterEvent* event) { answer_.enter(event, true); }

void FileDropArea::dragMoveEvent(QDragMoveEvent* event) { answer_.move(event); }

void FileDropArea::dragLeaveEvent(QDragLeaveEvent*) { answer_.leave(); }

void FileDropArea::dropEvent(QDropEvent* event) {
  emit aboutToHandDrop();
  // The model may run a nested event loop, in which the field can be removed.
  const QPointer<FileDropArea> alive(this);
  answer_.drop(event, model_);
  if (alive) emit dropHanded();
}

}  // namespace cueloom
