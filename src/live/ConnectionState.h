#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>

namespace jukora::live {

// Where the live channel stands; shown by the sidebar header and the compact window.
class ConnectionState {
    Q_GADGET
    Q_PROPERTY(Kind kind READ kind CONSTANT)
    Q_PROPERTY(QString errorText READ errorText CONSTANT)  // empty unless kind is error
public:
    enum class Kind {
        error,        // the connection failed; errorText says why
        disconnected, // no connection, or the service left the namespace
        connecting,   // a connection has been started
        connected,    // the service acknowledged the namespace
    };
    Q_ENUM(Kind)

    ConnectionState() = default;
    static ConnectionState failed(QString text) { return ConnectionState(Kind::error, std::move(text)); }
    static ConnectionState disconnected() { return ConnectionState(Kind::disconnected); }
    static ConnectionState connecting() { return ConnectionState(Kind::connecting); }
    static ConnectionState connected() { return ConnectionState(Kind::connected); }

    Kind kind() const { return m_kind; }
    const QString &errorText() const { return m_errorText; }
    bool is(Kind kind) const { return m_kind == kind; }

    // Same kind and, for error, the same text.
    bool operator==(const ConnectionState &) const = default;

private:
    explicit ConnectionState(Kind kind, QString text = {}) : m_kind(kind), m_errorText(std::move(text)) {}

    Kind m_kind = Kind::disconnected;
    QString m_errorText;
};

} // namespace jukora::live

Q_DECLARE_METATYPE(jukora::live::ConnectionState)
