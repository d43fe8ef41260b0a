// Outside text (a file name, a cue, a track's label, a model's answer) is shown as typed by every kind
// of label of the window and the sheets: markup stays visible text and "&" marks no shortcut key.
// Each label is a real widget on the offscreen platform; what it shows is read back from Qt: a label's
// text as its own document holds it, a button's or menu item's as accessibility reads it off the face.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolTip>
#include <functional>
#include <memory>

#include "app/action_label.h"
#include "app/kst_theme.h"
#include "app/qt_text.h"
#include "app/status_row.h"
#include "app/widgets/plain_label.h"
#include "app/widgets/sheet_brand_line.h"
#include "app/widgets/sheet_controls.h"
#include "app/widgets/text_lines.h"

namespace cueloom {
namespace {

// The text a label shows: what its document holds once it is made selectable (a label read as rich
// text holds the markup's text only). The whole document is selected by the longest selection that
// fits it.
QString shownText(QLabel* label) {
  const Qt::TextInteractionFlags flags = label->textInteractionFlags();
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // A selection past the end is refused with a warning; the refusals are expected here.
  const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  QString shown;
  for (qsizetype length = label->text().size(); length > 0 && shown.isEmpty(); --length) {
    label->setSelection(0, static_cast<int>(length));
    shown = label->selectedText();
  }
  qInstallMessageHandler(previous);
  label->setTextInteractionFlags(flags);
  return shown;
}

// What accessibility reads as the face of a button or a menu item: its text with the mnemonic marks
// taken out, as the style draws it.
QString faceText(QObject* object) {
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
  return face != nullptr ? face->text(QAccessible::Name) : QString();
}

// Shows `tip` as the tool tip of `host` and reads what the tip window shows.
QString shownToolTip(QWidget& host, const QString& tip) {
  QToolTip::showText(host.mapToGlobal(QPoint(10, 10)), tip, &host);
  QLabel* label = nullptr;
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->objectName() == QLatin1String("qtooltip_label") && window->isVisible())
      label = qobject_cast<QLabel*>(window);
  const QString shown = label != nullptr ? shownText(label) : QString();
  QToolTip::hideText();
  return shown;
}

QLabel* onlyLabel(QWidget* widget) {
  const QList<QLabel*> labels = widget->findChildren<QLabel*>();
  return labels.size() == 1 ? labels.front() : nullptr;
}

struct Kind {
  const char* name;
  // Shows `text` in a label of this kind on `host` and gives back what the label shows.
  std::function<QString(QWidget& host, const QString& text)> show;
};

const Kind kinds[] = {
    {"plain label", [](QWidget& host, const QString& text) { return shownText(plainLabel(text, &host)); }},
    {"wrapping label", [](QWidget& host, const QString& text) { return shownText(wrappingLabel(text, 12, QColor(), &host)); }},
    {"selectable label",
     [](QWidget& host, const QString& text) { return shownText(selectableLabel(text, 12, QColor(), &host)); }},
    {"line-limited label",
     [](QWidget& host, const QString& text) {
       auto* label = new LineLimitedLabel(2, &host);
       label->setText(text);
       return shownText(label);
     }},
    {"brand line",
     [](QWidget& host, const QString& text) {
       return shownText(sheetBrandLine(text, &host)).remove(QStringLiteral("KESTRAN  /  "));
     }},
    {"status row",
     [](QWidget& host, const QString& text) {
       auto* row = new StatusRow(&host);
       row->setStatus(ss(text), "");
       QLabel* label = onlyLabel(row);
       return label != nullptr ? shownText(label) : QString();
     }},
    {"brand heading",
     [](QWidget& host, const QString& text) {
       auto* heading = new KSTBrandHeading(text, QString(), &host);
       heading->resize(600, 80);
       const QList<QLabel*> labels = heading->findChildren<QLabel*>();
       for (QLabel* label : labels)
         if (label->text() == text) return shownText(label);
       return QString();
     }},
    {"alert",
     [](QWidget& host, const QString& text) {
       auto* box = plainText(new QMessageBox(&host));
       box->setText(text);
       auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
       return label != nullptr ? shownText(label) : QString();
     }},
    {"sheet button",
     [](QWidget& host, const QString& text) {
       QPushButton* button = sheetButton(text, &host);
       button->setAccessibleName(QString());  // read the face, not the name given for screen readers
       return faceText(button);
     }},
    {"action button",
     [](QWidget& host, const QString& text) {
       auto* button = new QPushButton(&host);
       setActionLabel(button, "gearshape", text);
       button->setAccessibleName(QString());
       return faceText(button);
     }},
    {"menu item",
     [](QWidget& host, const QString& text) {
       auto* menu = new QMenu(&host);
       menu->addAction(literalButtonText(text));
       QAccessibleInterface* face = QAccessible::queryAccessibleInterface(menu);
       QAccessibleInterface* item = face != nullptr ? face->child(0) : nullptr;
       return item != nullptr ? item->text(QAccessible::Name) : QString();
     }},
    {"tool tip", [](QWidget& host, const QString& text) { return shownToolTip(host, plainToolTip(text)); }},
};

TEST(PlainText, EveryKindOfLabelShowsMarkupAndEntitiesAsTyped) {
  const QString texts[] = {
      QStringLiteral("<b>粗体</b>.srt"),
      QStringLiteral("Tom &amp; Jerry"),
      QStringLiteral("<a href=\"https://example.com\">点此</a>"),
      QStringLiteral("A & B && C"),
  };
  QWidget host;
  host.resize(640, 400);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  for (const Kind& kind : kinds) {
    for (const QString& text : texts) {
      SCOPED_TRACE(std::string(kind.name) + ": " + text.toStdString());
      EXPECT_EQ(kind.show(host, text).toStdString(), text.toStdString());
    }
  }
}

// The readings tell markup from text: what Qt makes of the same texts when nothing keeps them plain.
TEST(PlainText, TheReadingsSeeWhatQtMakesOfUnguardedText) {
  QWidget host;
  host.resize(640, 400);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  EXPECT_EQ(shownText(new QLabel(QStringLiteral("<b>粗体</b>.srt"), &host)).toStdString(), "粗体.srt");
  EXPECT_EQ(faceText(new QPushButton(QStringLiteral("Tom &amp; Jerry"), &host)).toStdString(), "Tom amp; Jerry");
  auto* menu = new QMenu(&host);
  menu->addAction(QStringLiteral("A & B"));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(menu)->child(0)->text(QAccessible::Name).toStdString(), "A  B");
  EXPECT_EQ(shownToolTip(host, QStringLiteral("<b>粗体</b>")).toStdString(), "粗体");
}

}  // namespace
}  // namespace cueloom
