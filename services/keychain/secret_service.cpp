/*
 * Finds out why the key store failed by putting questions to the session bus in turn, each resting
 * on the answer before: is there a bus, does the service answer, which collection is the default,
 * is it locked. The first lack found is the result, and no call here asks for an unlock.
 */
#include "services/keychain/secret_service.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFileInfo>

namespace cueloom {

SecretServiceLack secretServiceLack() {
  // Without an address or the runtime folder's bus socket, connecting would start a bus instead.
  if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") &&
      !QFileInfo(qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/bus")).exists())
    return SecretServiceLack::secretService;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return SecretServiceLack::secretService;
  const QString secrets = QStringLiteral("org.freedesktop.secrets");
  // Milliseconds, for each call; a first call that times out ends in `unknown` without the second
  // being made.
  const int wait = 5000;
  QDBusMessage alias = QDBusMessage::createMethodCall(secrets, QStringLiteral("/org/freedesktop/secrets"),
                                                      QStringLiteral("org.freedesktop.Secret.Service"),
                                                      QStringLiteral("ReadAlias"));
  alias << QStringLiteral("default");
  const QDBusMessage found = bus.call(alias, QDBus::Block, wait);
  if (found.type() == QDBusMessage::ErrorMessage) {
    // The first two names mean that nobody owns the service name, the Spawn family that the bus
    // could not start the service on demand.
    const QString name = found.errorName();
    if (name == QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown") ||
        name == QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner") ||
        name.startsWith(QStringLiteral("org.freedesktop.DBus.Error.Spawn")))
      return SecretServiceLack::secretService;
    return SecretServiceLack::unknown;
  }
  const QString path = found.arguments().value(0).value<QDBusObjectPath>().path();
  // "/" is the protocol's answer for an alias without a collection; a reply lacking an object path
  // gives the empty one.
  if (path.isEmpty() || path == QStringLiteral("/")) return SecretServiceLack::defaultKeyring;
  QDBusMessage locked = QDBusMessage::createMethodCall(
      secrets, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  locked << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
  const QDBusMessage state = bus.call(locked, QDBus::Block, wait);
  if (state.type() == QDBusMessage::ReplyMessage &&
      state.arguments().value(0).value<QDBusVariant>().variant().toBool())
    return SecretServiceLack::unlockedKeyring;
  // Reached when the collection is unlocked, but also when its state could not be read.
  return SecretServiceLack::unknown;
}

}  // namespace cueloom
