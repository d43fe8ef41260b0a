#include "app/window_platform.h"

#include <xcb/xcb.h>

#include <QEvent>
#include <QGuiApplication>
#include <QVariant>
#include <QWidget>
#include <QWindow>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace cueloom {

namespace {

constexpr uint32_t allDesktopsValue = 0xFFFFFFFF;
// The source of a request to the window manager: a normal application.
constexpr uint32_t applicationSource = 1;

xcb_connection_t* x11Connection() {
  auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

// The questions below are sent first and their answers taken after, so that a caller asking several
// waits for the server once.
xcb_intern_atom_cookie_t askAtom(xcb_connection_t* connection, const char* name) {
  return xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name);
}

xcb_atom_t atom(xcb_connection_t* connection, xcb_intern_atom_cookie_t cookie) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
  const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
  std::free(reply);
  return value;
}

std::optional<xcb_window_t> rootOf(xcb_connection_t* connection, xcb_get_geometry_cookie_t cookie) {
  xcb_get_geometry_reply_t* reply = xcb_get_geometry_reply(connection, cookie, nullptr);
  if (!reply) return std::nullopt;
  const xcb_window_t root = reply->root;
  std::free(reply);
  return root;
}

// Whether the X window is mapped, as far as the server knows.
bool mapped(xcb_connection_t* connection, xcb_get_window_attributes_cookie_t cookie) {
  xcb_get_window_attributes_reply_t* reply = xcb_get_window_attributes_reply(connection, cookie, nullptr);
  const bool result = reply && reply->map_state != XCB_MAP_STATE_UNMAPPED;
  std::free(reply);
  return result;
}

// The desktop the user is on (0 when no window manager says).
uint32_t currentDesktop(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t current) {
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, root, current, XCB_ATOM_CARDINAL, 0, 1), nullptr);
  uint32_t desktop = 0;
  if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
    std::memcpy(&desktop, xcb_get_property_value(reply), 4);
  std::free(reply);
  return desktop;
}

}  // namespace

std::unique_ptr<WindowPlatform> WindowPlatform::forApplication() {
  if (x11Connection() != nullptr) return std::make_unique<X11WindowPlatform>();
  return std::make_unique<GenericWindowPlatform>();
}

void GenericWindowPlatform::setLevel(QWidget& window, WindowLevel level) {
  const Qt::WindowFlags flags = window.windowFlags();
  Qt::WindowFlags wanted = flags;
  wanted.setFlag(Qt::WindowStaysOnTopHint, level == WindowLevel::floating);
  if (wanted == flags) return;
  if (QWindow* handle = window.windowHandle()) {
    // QWidget::setWindowFlags would hide the window and make its native window anew; the widget only
    // records the flags here and the native window takes them as they are.
    window.overrideWindowFlags(wanted);
    handle->setFlags(wanted);
  } else {
    window.setWindowFlags(wanted);
  }
}

void GenericWindowPlatform::setDesktops(QWidget&, WindowDesktops) {}

void GenericWindowPlatform::raiseWithoutActivating(QWidget& window) {
  if (QWindow* handle = window.windowHandle()) {
    handle->raise();
  } else {
    window.raise();
  }
}

bool GenericWindowPlatform::applicationHidden() const {
  return QGuiApplication::applicationState() == Qt::ApplicationHidden;
}

namespace {

// The desktop value asked for a window, kept on the window until it is shown.
constexpr const char* desktopsProperty = "cueloomDesktops";

void applyDesktops(QWidget& window, WindowDesktops desktops) {
  xcb_connection_t* connection = x11Connection();
  if (connection == nullptr) return;
  const auto id = xcb_window_t(window.winId());
  const xcb_get_geometry_cookie_t geometry = xcb_get_geometry(connection, id);
  const xcb_get_window_attributes_cookie_t attributes = xcb_get_window_attributes(connection, id);
  const xcb_intern_atom_cookie_t desktopName = askAtom(connection, "_NET_WM_DESKTOP");
  const xcb_intern_atom_cookie_t currentName = askAtom(connection, "_NET_CURRENT_DESKTOP");
  const std::optional<xcb_window_t> root = rootOf(connection, geometry);
  const bool shown = mapped(connection, attributes);
  const xcb_atom_t desktopAtom = atom(connection, desktopName);
  const xcb_atom_t currentAtom = atom(connection, currentName);
  if (!root) return;
  if (shown) {
    const uint32_t desktop = desktops == WindowDesktops::allDesktops
                                 ? allDesktopsValue
                                 : currentDesktop(connection, *root, currentAtom);
    // A managed window's desktop is the window manager's to change: ask it.
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = id;
    event.type = desktopAtom;
    event.data.data32[0] = desktop;
    event.data.data32[1] = applicationSource;
    xcb_send_event(connection, 0, *root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
  } else if (desktops == WindowDesktops::allDesktops) {
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, desktopAtom, XCB_ATOM_CARDINAL, 32, 1,
                        &allDesktopsValue);
  } else {
    // Not mapped yet: the window manager places it on the current desktop by itself.
    xcb_delete_property(connection, id, desktopAtom);
  }
  xcb_flush(connection);
}

}  // namespace

// Gives a window that is being shown the desktops last asked for it. The show event comes after the X
// window is made and before it is mapped.
class X11WindowPlatform::ShowWatcher : public QObject {
 public:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::Show && object->isWidgetType()) {
      auto* window = static_cast<QWidget*>(object);
      const QVariant desktops = window->property(desktopsProperty);
      if (desktops.isValid()) applyDesktops(*window, WindowDesktops(desktops.toInt()));
    }
    return false;
  }
};

X11WindowPlatform::X11WindowPlatform() : watcher_(std::make_unique<ShowWatcher>()) {}

X11WindowPlatform::~X11WindowPlatform() = default;

void X11WindowPlatform::setDesktops(QWidget& window, WindowDesktops desktops) {
  if (!window.property(desktopsProperty).isValid()) window.installEventFilter(watcher_.get());
  window.setProperty(desktopsProperty, int(desktops));
  if (window.isVisible()) applyDesktops(window, desktops);
}

}  // namespace cueloom
