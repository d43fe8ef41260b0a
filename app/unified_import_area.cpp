/*
 * Paints a button of two centred lines and turns clicks and drops into imports by the model. The
 * constructor registers an observer whose callback is refresh(), which rebuilds the detail line
 * from the model's source and options. A click goes through choose() to the model's import panel,
 * while the drag events all pass through the one answer_, which is told on entry whether the model
 * is busy.
 */
#include "app/unified_import_area.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <algorithm>
#include <string>

#include "app/kst_theme.h"
#include "app/model_action.h"
#include "app/model_observer.h"
#include "app/qt_text.h"
#include "app/widgets/tint.h"
#include "model/loom_model.h"

namespace cueloom {
namespace {

const QString& titleText() {
  static const QString text = QStringLiteral("＋  拖入素材，或点击导入");
  return text;
}

// The loaded source with the current options, such as "当前：talk.srt  ·  1920 × 1080 · 25 fps"; with
// an empty source name, the kinds of material that can be imported.
QString detailText(const LoomModel& model) {
  if (model.source().empty()) return QStringLiteral("SRT · 音视频 · FCP 项目");
  const Options& options = model.options();
  const std::string text = "当前：" + model.source() + "  ·  " + std::to_string(options.width) + " × " +
                           std::to_string(options.height) + " · " + options.rate.label + " fps";
  return qs(text);
}

}  // namespace

UnifiedImportArea::UnifiedImportArea(LoomModel& model, QWidget* parent)
    : QAbstractButton(parent), model_(model) {
  setAcceptDrops(true);
  setCursor(Qt::PointingHandCursor);
  // Tab reaches the area but a click does not focus it, so clicking does not bring up the strong
  // focus border.
  setFocusPolicy(Qt::TabFocus);
  setToolTip(QStringLiteral("拖入 SRT、音视频或 FCP 浏览器中的项目；点击此框也可选择文件。"));
  setText(titleText());
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(this, &QAbstractButton::clicked, this, &UnifiedImportArea::choose);
  new ModelObserver(model_, this, [this] { refresh(); });
  refresh();
}

QString UnifiedImportArea::title() const { return titleText(); }

void UnifiedImportArea::refresh() {
  const QString detail = detailText(model_);
  // An observer call that leaves the line as it was causes no repaint.
  if (detail != detail_) {
    detail_ = detail;
    update();
  }
  setAccessibleName(QStringLiteral("导入素材：拖入或点击选择 SRT、音视频或 FCP 项目"));
  setAccessibleDescription(detail_);
}

// The import panel runs its own event loop: it opens on the next turn, once the click that asked for it
// has been handled to its end (the release included).
void UnifiedImportArea::choose() {
  // With this as the timer's context, the call is dropped if the area is destroyed before the next
  // turn.
  QTimer::singleShot(0, this, [this] { guarded(model_, [this] { model_.chooseImport(); }); });
}

// Both frames hang on the vertical middle: at a height of 100 the title spans 28 to 48 and the
// detail 53 to 69, which leaves 5 px between them. Change the two offsets together. Below 32 px of
// width the frames become 0 wide, not negative.
QRectF UnifiedImportArea::titleFrame() const {
  const double width = std::max(this->width() - 32.0, 0.0);
  return {16.0, height() / 2.0 - 22.0, width, 20.0};
}

QRectF UnifiedImportArea::detailFrame() const {
  const double width = std::max(this->width() - 32.0, 0.0);
  return {16.0, height() / 2.0 + 3.0, width, 16.0};
}

void UnifiedImportArea::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (!isEnabled()) painter.setOpacity(0.45);
  const QColor& accent = KSTTheme::accent();
  QPainterPath outline;
  // Inset by half a pixel so that the 1 px border, centred on the path, fills whole pixels and is
  // not cut at the widget's edge.
  outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 11, 11);
  painter.fillPath(outline, atOpacity(accent, 0.04));
  // The keyboard focus shows as the border at full strength.
  painter.setPen(QPen(hasFocus() ? accent : atOpacity(accent, 0.45), 1));
  painter.drawPath(outline);

  const QRectF title = titleFrame();
  painter.setFont(systemFont(14, QFont::Medium));
  painter.setPen(KSTTheme::ink());
  painter.drawText(title, Qt::AlignCenter,
                   painter.fontMetrics().elidedText(titleText(), Qt::ElideMiddle, int(title.width())));
  const QRectF detail = detailFrame();
  painter.setFont(systemFont(10));
  painter.setPen(KSTTheme::muted());
  painter.drawText(detail, Qt::AlignCenter,
                   painter.fontMetrics().elidedText(detail_, Qt::ElideRight, int(detail.width())));
}

// aiBusy() is read once, as the drag enters; the moves that follow do not ask again.
void UnifiedImportArea::dragEnterEvent(QDragEnterEvent* event) { answer_.enter(event, !model_.aiBusy()); }

void UnifiedImportArea::dragMoveEvent(QDragMoveEvent* event) { answer_.move(event); }

void UnifiedImportArea::dragLeaveEvent(QDragLeaveEvent*) { answer_.leave(); }

void UnifiedImportArea::dropEvent(QDropEvent* event) { answer_.drop(event, model_); }

}  // namespace cueloom
