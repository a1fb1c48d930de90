#pragma once

#include <QHostAddress>
#include <QString>

// Everything the service can be told at start. Defaults suit a DJ's machine;
// tests shorten the lifetimes and use an in-memory store.
struct ServiceConfig
{
    QHostAddress bindAddress = QHostAddress(QHostAddress::LocalHost);
    quint16 port = 8080;               // 0 picks a free port
    QString databasePath = QStringLiteral(":memory:");
    bool devMode = false;              // enables the loopback-only code route
    bool journalEnabled = false;       // keeps received requests in memory

    qint64 accessTokenLifetimeMs = 15 * 60 * 1000;
    qint64 refreshTokenLifetimeMs = 90LL * 24 * 3600 * 1000;
    qint64 otpLifetimeMs = 10 * 60 * 1000;
    int otpMaxAttempts = 5;
    int otpSendsPerWindow = 5;
    qint64 otpSendWindowMs = 15 * 60 * 1000;

    int pinFailuresPerWindow = 5;
    qint64 pinWindowMs = 60 * 1000;

    int pingIntervalMs = 25'000;
    int pingTimeoutMs = 20'000;

    int maxConnections = 1024;
    int maxBackups = 5;
};
