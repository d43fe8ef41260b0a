#include "app/drag_subtitle_card.h"

#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include "app/kst_theme.h"
#include "app/model_observer.h"
#include "app/qt_text.h"
#include "model/loom_model.h"

Q_LOGGING_CATEGORY(dragTransfer, "local.cueloom.workflow.DragTransfer")

namespace cueloom {
namespace {

// The label and the cue count of the track the card hands over, read the way LoomModel::track()
// resolves the id, without copying the track's cues.
struct TrackSummary {
  std::string label;
  size_t cues = 0;
};

TrackSummary summary(const LoomModel& model, const std::optional<Uuid>& id) {
  if (id) {
    for (const SubtitleTrack& stored : model.tracks()) {
      if (stored.id != *id) continue;
      const bool selected = model.selectedTrackID() && *model.selectedTrackID() == *id;
      return {stored.label, selected ? model.items().size() : stored.items.size()};
    }
  }
  return {model.activeLabel(), model.items().size()};
}

QColor withOpacity(QColor colour, double opacity) {
  colour.setAlphaF(static_cast<float>(opacity));
  return colour;
}

}  // namespace

DragSubtitleCard::DragRunner DragSubtitleCard::systemDrag() {
  return [](QDrag& drag) { return drag.exec(Qt::CopyAction, Qt::CopyAction); };
}

DragSubtitleCard::DragSubtitleCard(LoomModel& model, std::optional<Uuid> trackID, QWidget* parent)
    : QWidget(parent), model_(model), trackID_(std::move(trackID)), runner_(systemDrag()) {
  setCursor(Qt::OpenHandCursor);
  setToolTip(QStringLiteral("拖入 FCP 时间线，生成可独立编辑的字幕片段"));
  setAttribute(Qt::WA_Hover, false);
  setFocusPolicy(Qt::NoFocus);
  new ModelObserver(model_, this, [this] { refresh(); });
  refresh();
}

void DragSubtitleCard::setTrackID(std::optional<Uuid> trackID) {
  trackID_ = std::move(trackID);
  refresh();
}

void DragSubtitleCard::refresh() {
  const TrackSummary track = summary(model_, trackID_);
  cues_ = static_cast<int>(track.cues);
  const QString count = QString::number(track.cues);
  const QString label = trackID_ ? QStringLiteral("↗  ") + qs(track.label) + QStringLiteral(" · ") + count +
                                       QStringLiteral(" 条")
                                 : QStringLiteral("↗  拖回 FCP 时间线    ·    ") + count + QStringLiteral(" 条字幕");
  if (label == label_) return;
  label_ = label;
  setAccessibleName(label_);
  update();
}

void DragSubtitleCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(isEnabled() ? 1.0 : 0.35);
  const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(QPen(withOpacity(KSTTheme::accent(), 0.25), 1));
  painter.setBrush(withOpacity(KSTTheme::accent(), 0.16));
  painter.drawRoundedRect(card, 10, 10);

  // One 22 px line, centred, 12 px in from the sides.
  const int inset = std::max((height() - 22) / 2, 0);
  const QRect line = rect().adjusted(12, inset, -12, -inset);
  painter.setFont(systemFont(13, QFont::DemiBold));
  painter.setPen(KSTTheme::accent());
  painter.drawText(line, Qt::AlignCenter, painter.fontMetrics().elidedText(label_, Qt::ElideMiddle, line.width()));
}

void DragSubtitleCard::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) update();
}

std::optional<QRect> DragSubtitleCard::windowFrame() const {
  const QWidget* top = window();
  if (top == nullptr || top == this) return std::nullopt;
  return top->frameGeometry();
}

void DragSubtitleCard::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  pressed_ = true;
  dragStarted_ = false;
  initialWindowFrame_ = windowFrame();
  event->accept();
}

void DragSubtitleCard::mouseMoveEvent(QMouseEvent* event) {
  if (!pressed_ || !(event->buttons() & Qt::LeftButton)) return;
  startDrag(event->position().toPoint());
}

void DragSubtitleCard::startDrag(QPoint pointer) {
  if (dragStarted_) return;
  std::optional<std::string> payload = model_.payload(trackID_);
  if (!payload) return;  // the model has put the reason in its failure
  const TrackSummary track = summary(model_, trackID_);
  dragStarted_ = true;
  model_.setSubtitleDragInProgress(true);

  // One item, the same bytes under every FCP type, newest first; no text or file type is offered.
  const QByteArray bytes(payload->data(), static_cast<qsizetype>(payload->size()));
  auto* data = new QMimeData;
  for (const std::string& type : LoomModel::fcpTypes()) data->setData(qs(type), bytes);

  auto* drag = new QDrag(this);
  drag->setMimeData(data);
  const QPixmap image = dragImage(static_cast<int>(track.cues));
  drag->setPixmap(image);
  const QSize imageSize = image.deviceIndependentSize().toSize();
  drag->setHotSpot(QPoint(imageSize.width() / 2, imageSize.height() / 2));
  (void)pointer;  // the image is centred on the pointer wherever the card was pressed

  qCInfo(dragTransfer, "Begin subtitle drag: cues=%ld bytes=%ld", static_cast<long>(model_.items().size()),
         static_cast<long>(bytes.size()));
  // The drag runs its own event loop, in which the card may be removed (its track closed): the end is
  // then handled without it.
  const QPointer<DragSubtitleCard> alive(this);
  // The drag belongs to the card; the system's drag keeps it after its end for as long as the target
  // may still ask for the data, and deletes it then.
  LoomModel& model = model_;
  const Qt::DropAction action = runner_(*drag);
  if (alive) {
    pressed_ = false;
    dragStarted_ = false;
    finishDrag(model, action, windowFrame() == initialWindowFrame_);
  } else {
    finishDrag(model, action, false);
  }
}

void DragSubtitleCard::finishDrag(LoomModel& model, Qt::DropAction action, bool windowStayedStill) {
  model.setSubtitleDragInProgress(false);
  qCInfo(dragTransfer, "End subtitle drag: operation=%lu", static_cast<unsigned long>(action));
  qCInfo(dragTransfer, "Subtitle drag window stayed still: %s", windowStayedStill ? "true" : "false");
  model.setMessage(action != Qt::IgnoreAction ? "已发送字幕片段，请在 FCP 中检查位置"
                                              : "未放入时间线，请把字幕卡片拖到 FCP 时间线区域");
  // Raised after the drag's own end handling, and only while the model is still there.
  QMetaObject::invokeMethod(
      &model,
      [alive = QPointer<LoomModel>(&model)] {
        if (alive && alive->raisePinnedWindow()) alive->raisePinnedWindow()();
      },
      Qt::QueuedConnection);
}

QPixmap DragSubtitleCard::dragImage(int cues) const {
  const qreal ratio = devicePixelRatioF();
  const QString label = QStringLiteral("KESTRAN 织言台 · ") + QString::number(cues) + QStringLiteral(" 条字幕");
  const QFont font = systemFont(15);
  // The card's size, but never narrower than its one line of text: a card of a row of track cards is
  // narrower than the label, which would wrap and lose its second line.
  const int textWidth = QFontMetrics(font).horizontalAdvance(label) + 1;
  const QSize size = this->size().expandedTo(QSize(textWidth + 32, 1));
  QPixmap image(size * ratio);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(KSTTheme::raised());
  painter.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), 10, 10);
  painter.setFont(font);
  painter.setPen(KSTTheme::ink());
  painter.drawText(QRect(QPoint(0, 0), size).adjusted(16, 20, -16, -20),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, label);
  return image;
}

}  // namespace cueloom
