/*
 * Paints the current colour as a swatch and opens a colour dialog on a click. The dialog starts
 * from colour_, and its accepted colour goes out through picked() without changing the well; the
 * swatch follows only when the owner calls setColour().
 */
#include "app/widgets/colour_well.h"

#include <QColorDialog>
#include <QPainter>
#include <QPainterPath>

#include "app/kst_theme.h"

namespace cueloom {

ColourWell::ColourWell(const QString& title, bool showsAlpha, QWidget* parent)
    : QPushButton(parent), title_(title), showsAlpha_(showsAlpha) {
  setAutoDefault(false);
  setFixedSize(44, 24);
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(title);
  setToolTip(title);
  connect(this, &QPushButton::clicked, this, &ColourWell::openPicker);
}

void ColourWell::setColour(const QColor& colour) {
  if (colour == colour_) return;
  colour_ = colour;
  update();
}

void ColourWell::openPicker() {
  // One picker at a time. The dialog deletes itself on closing, which clears the QPointer, so the
  // next click can open a new one.
  if (picker_) return;
  auto* dialog = new QColorDialog(colour_, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(title_);
  QColorDialog::ColorDialogOptions options = QColorDialog::DontUseNativeDialog;
  if (showsAlpha_) options |= QColorDialog::ShowAlphaChannel;
  dialog->setOptions(options);
  KSTTheme::configure(dialog);
  connect(dialog, &QColorDialog::colorSelected, this, &ColourWell::picked);
  picker_ = dialog;
  dialog->open();
}

void ColourWell::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(QPen(isDown() ? KSTTheme::accent() : KSTTheme::muted(), 1));
  painter.setBrush(KSTTheme::raised());
  painter.drawRoundedRect(frame, 5, 5);
  // The well's fixed 44 by 24 leaves a swatch of 35 by 15.
  const QRectF swatch = frame.adjusted(4, 4, -4, -4);
  QPainterPath clip;
  clip.addRoundedRect(swatch, 3, 3);
  painter.setClipPath(clip);
  painter.setPen(Qt::NoPen);
  if (colour_.alphaF() < 1) {  // transparency shows as a checkerboard under the colour
    painter.fillRect(swatch, Qt::white);
    const int cell = 4;
    // Four rows of nine cells cover the swatch; the last row and column reach past it and are
    // trimmed by the clip.
    for (int y = 0; y * cell < swatch.height(); ++y) {
      for (int x = 0; x * cell < swatch.width(); ++x) {
        if ((x + y) % 2 == 0) continue;
        painter.fillRect(QRectF(swatch.left() + x * cell, swatch.top() + y * cell, cell, cell), QColor(200, 200, 200));
      }
    }
  }
  // Drawn last, so a partly transparent colour lets the cells show through.
  painter.fillRect(swatch, colour_);
}

}  // namespace cueloom
