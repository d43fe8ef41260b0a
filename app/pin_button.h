// The pin button of the panel's header: the pin symbol and "置顶", or the filled pin and "已置顶" while
// the window is pinned, in the accent colour on a light accent fill. Screen readers read its state as
// its value ("开启" or "关闭").
#pragma once

#include <QAbstractButton>

namespace cueloom {

class PinButton : public QAbstractButton {
  Q_OBJECT

 public:
  explicit PinButton(QWidget* parent = nullptr);

  bool pinned() const { return pinned_; }
  void setPinned(bool pinned);
  // "开启" while pinned, "关闭" while not.
  QString value() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool pinned_ = false;
};

}  // namespace cueloom
