/*
 * Makes the accent-coloured brand line and the header layout that stacks it under a title, with a
 * trailing widget at the far end.
 */
#include "app/widgets/sheet_brand_line.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/kst_theme.h"
#include "app/widgets/plain_label.h"

namespace cueloom {

QLabel* sheetBrandLine(const QString& word, QWidget* parent) {
  QFont font = systemFont(9, QFont::Medium);
  font.setLetterSpacing(QFont::AbsoluteSpacing, 2);
  return plainLabel(QStringLiteral("KESTRAN  /  ") + word, font, KSTTheme::accent(), parent);
}

// The labels are created without a parent: they get one when the returned layout is installed on a
// widget, which the caller must do.
QHBoxLayout* brandedHeader(const QString& title, const QString& brandWord, QWidget* trailing) {
  auto* header = new QHBoxLayout;
  auto* titles = new QVBoxLayout;
  titles->setSpacing(5);
  titles->addWidget(plainLabel(title, 22, QFont::Light, KSTTheme::ink()));
  titles->addWidget(sheetBrandLine(brandWord));
  header->addLayout(titles);
  header->addStretch(1);
  header->addWidget(trailing, 0, Qt::AlignTop);
  return header;
}

}  // namespace cueloom
