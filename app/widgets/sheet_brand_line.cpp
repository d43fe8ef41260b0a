#include "app/widgets/sheet_brand_line.h"

#include <QLabel>

#include "app/kst_theme.h"

namespace cueloom {

QLabel* sheetBrandLine(const QString& word, QWidget* parent) {
  auto* label = new QLabel(QStringLiteral("KESTRAN  /  ") + word, parent);
  label->setTextFormat(Qt::PlainText);
  QFont font = systemFont(9, QFont::Medium);
  font.setLetterSpacing(QFont::AbsoluteSpacing, 2);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, KSTTheme::accent());
  label->setPalette(palette);
  return label;
}

}  // namespace cueloom
