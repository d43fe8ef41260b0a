// What the key store's tests look at: the message of a refused save, and the items the Secret Service
// holds, counted without going through the key store.
#pragma once

#include <gtest/gtest.h>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QMap>
#include <functional>
#include <string>

#include "core/conversion_error.h"

namespace cueloom::testing {

// The message of the ConversionError the action throws, or "no error".
inline std::string failureOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const ConversionError& e) {
    return e.message();
  }
  return "no error";
}

// Every item the Secret Service holds.
inline int storedItems() {
  using Attributes = QMap<QString, QString>;
  qDBusRegisterMetaType<Attributes>();
  QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.secrets", "/org/freedesktop/secrets",
                                                     "org.freedesktop.Secret.Service", "SearchItems");
  call << QVariant::fromValue(Attributes());
  const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
  EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
  int count = 0;
  for (const QVariant& list : reply.arguments())
    count += static_cast<int>(qdbus_cast<QList<QDBusObjectPath>>(list).size());
  return count;
}

}  // namespace cueloom::testing
