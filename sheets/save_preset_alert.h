// The alert that asks for a style preset's name: "保存样式预设", a note that a preset of the same name
// takes the current style, the name field, "取消" and "保存". It always opens with an empty name.
#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

namespace cueloom {

class SavePresetAlert : public QDialog {
  Q_OBJECT

 public:
  explicit SavePresetAlert(QWidget* parent = nullptr);

  QLineEdit* nameField() const { return name_; }
  QPushButton* saveButton() const { return save_; }
  QPushButton* cancelButton() const { return cancel_; }

 signals:
  // "保存" was clicked with the name as typed; the alert closes after this.
  void saveRequested(const QString& name);

 private:
  QLineEdit* name_;
  QPushButton* save_;
  QPushButton* cancel_;
};

}  // namespace cueloom
