/*
 * Builds a fixed-width, window-modal dialog with a name field and two buttons, and hands the typed
 * name on through a signal, storing nothing itself. Cancelling rejects the dialog; saving reads
 * the field, accepts the dialog and then emits saveRequested. The name goes out exactly as typed,
 * empty text included, so trimming or checking it falls to the receiver.
 */
#include "sheets/save_preset_alert.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/kst_theme.h"
#include "app/widgets/plain_label.h"

namespace cueloom {

SavePresetAlert::SavePresetAlert(QWidget* parent) : QDialog(parent) {
  setWindowModality(Qt::WindowModal);
  setWindowTitle(QStringLiteral("保存样式预设"));
  KSTTheme::configure(this);
  setFixedWidth(300);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 18, 20, 16);
  column->setSpacing(10);
  auto* title = plainLabel(QStringLiteral("保存样式预设"), systemFont(13, QFont::DemiBold), this);
  column->addWidget(title);
  auto* message = plainLabel(QStringLiteral("同名预设会更新为当前样式。"), systemFont(11), this);
  message->setWordWrap(true);
  column->addWidget(message);
  name_ = new QLineEdit(this);
  name_->setPlaceholderText(QStringLiteral("预设名称"));
  name_->setAccessibleName(QStringLiteral("预设名称"));
  name_->setMinimumHeight(26);  // Chinese glyphs stand taller than the Latin font's line
  column->addWidget(name_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  cancel_ = new QPushButton(QStringLiteral("取消"), this);
  // Push buttons in a dialog are auto-default and would take over Return when focused; with this
  // off, the default stays with the save button.
  cancel_->setAutoDefault(false);
  save_ = new QPushButton(QStringLiteral("保存"), this);
  KSTPrimaryButtonStyle::apply(save_);
  // An alert's confirming button is its default: Return in the name field saves, as a click does.
  save_->setDefault(true);
  buttons->addWidget(cancel_);
  buttons->addWidget(save_);
  column->addLayout(buttons);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(save_, &QPushButton::clicked, this, [this] {
    // Copied before accept(), so nothing that runs on closing can alter the emitted name.
    const QString name = name_->text();
    accept();
    emit saveRequested(name);
  });
}

}  // namespace cueloom
