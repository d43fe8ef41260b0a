// How the main window floats: its level and the desktops it shows on, set on the shown window without
// hiding, raising or activating it, and raising it without activating it. The X11 form keeps the window
// above the others (_NET_WM_STATE_ABOVE) and on every desktop (_NET_WM_DESKTOP 0xFFFFFFFF); the generic
// form keeps it on top only. Tests give a fake that records what was asked.
#pragma once

#include <memory>

class QWidget;

namespace cueloom {

// The values are the raw window levels and desktop behaviours the window's states are known by.
enum class WindowLevel : int { normal = 0, floating = 3 };
// Both allow the window beside full-screen windows; `allDesktops` shows it on every desktop, `managed`
// leaves it on the desktop the window manager gives it.
enum class WindowDesktops : int { allDesktops = 257, managed = 260 };

class WindowPlatform {
 public:
  virtual ~WindowPlatform() = default;

  // Floating keeps the window above normal windows. Neither call hides, raises or activates it.
  virtual void setLevel(QWidget& window, WindowLevel level) = 0;
  virtual void setDesktops(QWidget& window, WindowDesktops desktops) = 0;
  // Puts the window in front of the others without activating it or the application.
  virtual void raiseWithoutActivating(QWidget& window) = 0;
  // Whether the application as a whole is hidden (a state some desktops know; X11 has none).
  virtual bool applicationHidden() const = 0;

  // The form for the running platform: X11 when the application runs on xcb, else the generic one.
  static std::unique_ptr<WindowPlatform> forApplication();
};

// The level through the window's stay-on-top hint, changed on the live native window so a shown window
// is neither hidden nor recreated; desktops are left to the window manager.
class GenericWindowPlatform : public WindowPlatform {
 public:
  void setLevel(QWidget& window, WindowLevel level) override;
  void setDesktops(QWidget& window, WindowDesktops desktops) override;
  void raiseWithoutActivating(QWidget& window) override;
  bool applicationHidden() const override;
};

// The generic level plus the desktops through _NET_WM_DESKTOP: on a mapped window a request to the
// window manager; a window not shown gets the property itself when it is next shown, just before it is
// mapped, so the manager reads it as it takes the window (closing a window ends its X window, and the
// next show makes a new one).
class X11WindowPlatform final : public GenericWindowPlatform {
 public:
  X11WindowPlatform();
  ~X11WindowPlatform() override;
  void setDesktops(QWidget& window, WindowDesktops desktops) override;

 private:
  class ShowWatcher;
  std::unique_ptr<ShowWatcher> watcher_;
};

}  // namespace cueloom
