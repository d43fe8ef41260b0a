// A toggle drawn as a switch: a rounded track, in the accent colour while on, with a round knob at the
// side of its state. It is a check box to Qt (role, keys, clicked) and to accessibility.
#pragma once

#include <QCheckBox>

namespace cueloom {

class ToggleSwitch : public QCheckBox {
  Q_OBJECT

 public:
  explicit ToggleSwitch(const QString& name, QWidget* parent = nullptr);

  QSize sizeHint() const override { return QSize(36, 20); }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

}  // namespace cueloom
