#pragma once

// The vocabulary every DJ program's support shares: the programs and
// streaming services, the errors a bridge reports, and the result values
// bridges answer with. DJNowPlaying and BridgeStatus are the live layer's.

#include "live/DJSoftwareManagerApi.h"
#include "model/WireNames.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace jukora::djsoftware {

using live::BridgeStatus;
using live::DJNowPlaying;

// The three DJ programs have a bridge each; the two streaming services are
// export targets only.
enum class DJSoftwareType { rekordbox, serato, virtualDJ, spotify, appleMusic };

inline constexpr json::WireName<DJSoftwareType> kDJSoftwareTypeNames[] = {
    {DJSoftwareType::rekordbox, u"rekordbox"},
    {DJSoftwareType::serato, u"serato"},
    {DJSoftwareType::virtualDJ, u"virtualdj"},
    {DJSoftwareType::spotify, u"spotify"},
    {DJSoftwareType::appleMusic, u"applemusic"},
};
inline bool fromWire(QStringView t, DJSoftwareType &out) { return json::fromWireName(kDJSoftwareTypeNames, t, out); }
inline QString toWire(DJSoftwareType v) { return json::toWireName(kDJSoftwareTypeNames, v); }

// The stored raw value ("virtualdj"); exact, case-sensitive, no trimming.
std::optional<DJSoftwareType> djSoftwareTypeFromRaw(QStringView raw);
inline std::optional<DJSoftwareType> djSoftwareTypeFromRaw(const std::optional<QString> &raw)
{
    return raw ? djSoftwareTypeFromRaw(QStringView(*raw)) : std::nullopt;
}
QString rawValue(DJSoftwareType type);
// "Rekordbox", "Serato DJ", "VirtualDJ", "Spotify", "Apple Music".
QString displayName(DJSoftwareType type);
// The name of the case as the log lines print it ("virtualDJ", "appleMusic").
QString caseName(DJSoftwareType type);
QList<DJSoftwareType> allDJSoftwareTypes();

// A failure of a bridge, the manager or an export, with its text for the DJ.
class DJBridgeError {
public:
    enum class Kind {
        softwareNotAvailable,   // software
        softwareRunning,        // software
        playlistCreationFailed, // text: the reason
        trackNotFound,          // text: the track id
        playlistNotFound,       // text: the playlist id
        writeAccessDenied,      // text: the reason
        networkError,           // text: the reason
        // A failure of a layer below (a file operation, the HTTP client, the
        // embedded runtime), its own text passed on unchanged.
        other,
    };

    static DJBridgeError softwareNotAvailable(DJSoftwareType software) { return {Kind::softwareNotAvailable, software, {}}; }
    static DJBridgeError softwareRunning(DJSoftwareType software) { return {Kind::softwareRunning, software, {}}; }
    static DJBridgeError playlistCreationFailed(QString reason) { return withText(Kind::playlistCreationFailed, std::move(reason)); }
    static DJBridgeError trackNotFound(QString trackId) { return withText(Kind::trackNotFound, std::move(trackId)); }
    static DJBridgeError playlistNotFound(QString playlistId) { return withText(Kind::playlistNotFound, std::move(playlistId)); }
    static DJBridgeError writeAccessDenied(QString reason) { return withText(Kind::writeAccessDenied, std::move(reason)); }
    static DJBridgeError networkError(QString reason) { return withText(Kind::networkError, std::move(reason)); }
    static DJBridgeError other(QString description) { return withText(Kind::other, std::move(description)); }

    Kind kind() const { return m_kind; }
    DJSoftwareType software() const { return m_software; }
    const QString &text() const { return m_text; }

    // The text shown to the DJ, in the interface language.
    QString description() const;

    bool operator==(const DJBridgeError &) const = default;

private:
    DJBridgeError(Kind kind, DJSoftwareType software, QString text)
        : m_kind(kind), m_software(software), m_text(std::move(text))
    {
    }
    static DJBridgeError withText(Kind kind, QString text) { return {kind, DJSoftwareType::rekordbox, std::move(text)}; }

    Kind m_kind;
    DJSoftwareType m_software;
    QString m_text;
};

// Nothing to answer but success.
struct DJDone {
    bool operator==(const DJDone &) const = default;
};

// Either the answer of a bridge operation or its failure.
// The answer of an operation or its failure, for the bridges and the
// rekordbox service alike.
template <typename T, typename E>
class Outcome {
public:
    Outcome(T value) : m_value(std::move(value)) {}
    Outcome(E error) : m_error(std::move(error)) {}

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }
    const T &value() const & { return *m_value; }
    T &&value() && { return std::move(*m_value); }
    const T &operator*() const & { return *m_value; }
    const T *operator->() const { return &*m_value; }
    // Only meaningful when !ok().
    const E &error() const { return *m_error; }

private:
    std::optional<T> m_value;
    std::optional<E> m_error;
};

template <typename T>
class DJResult : public Outcome<T, DJBridgeError> {
public:
    using Outcome<T, DJBridgeError>::Outcome;
    // A result never given a value counts as a failure (the task library
    // needs a result it can make before the answer arrives).
    DJResult() : Outcome<T, DJBridgeError>(DJBridgeError::other(QStringLiteral("no result"))) {}
};

using DJStatus = DJResult<DJDone>;

} // namespace jukora::djsoftware
