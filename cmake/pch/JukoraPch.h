// Precompiled into every library, test and benchmark (cmake/Jukora.cmake).
// Only headers that change with the toolchain belong here, never our own:
// a change to a header listed here rebuilds the whole target.
// A block is taken only where the target sees the module's include folder,
// that is where it links the module (directly or through a library).
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QDateTime>
#include <QDebug>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <QVariant>

#if __has_include(<QGuiApplication>)
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#endif

#if __has_include(<QNetworkAccessManager>)
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#endif

#if __has_include(<QWebSocket>)
#include <QWebSocket>
#endif

#if __has_include(<QQmlEngine>)
#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>
#endif

#if __has_include(<QQuickItem>)
#include <QQuickItem>
#endif

#if __has_include(<QCoroTask>)
#include <QCoroTask>
#endif
#if __has_include(<QCoroNetworkReply>) && __has_include(<QNetworkReply>)
#include <QCoroNetworkReply>
#endif
