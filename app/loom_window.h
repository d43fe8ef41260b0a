// The one main window: a window of its own menu bar and the main panel, whose close button only hides
// it, and whose frame is kept in the settings under a name and restored from there.
#pragma once

#include <QMainWindow>
#include <QSize>
#include <QString>
#include <QTimer>

namespace cueloom {

class SettingsStore;

class LoomWindow : public QMainWindow {
  Q_OBJECT

 public:
  explicit LoomWindow(QWidget* parent = nullptr);

  // The size of the area below the menu bar, where the panel lies.
  QSize contentSize() const;
  void setContentSize(QSize size);
  void setMinimumContentSize(QSize size);

  // From now on the frame is written under `name` whenever the window has moved or been resized (a
  // moment after the last change), when it is hidden and by saveFrame(); the stored frame is
  // restored at once. False when nothing usable was stored.
  bool setFrameAutosaveName(SettingsStore& settings, const QString& name);
  void saveFrame();
  // Centres the window on its screen's available area.
  void centre();

  void setMenuBar(QMenuBar* bar);

 signals:
  // The user closed the window (it is hidden, not destroyed).
  void closed();
  // Once, after the window's first paint has gone to the screen: for work its first frame does not need.
  void firstPainted();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  int menuHeight() const;
  void frameChanged();

  SettingsStore* settings_ = nullptr;
  QString autosaveName_;
  QSize minimumContent_;
  QTimer saveSoon_;
  bool painted_ = false;
};

}  // namespace cueloom
