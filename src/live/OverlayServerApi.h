#pragma once

#include "model/OverlayConfig.h"

#include <QString>

#include <functional>
#include <optional>

namespace jukora::live {

// The kinds of message pushed to the overlay pages that AppStore sends.
enum class OverlayEventType {
    config,          // "config"
    initialState,    // "initialState"
    nowPlaying,      // "nowPlaying"
    nowPlayingVotes, // "nowPlayingVotes"
    guestCount,      // "guestCount"
    requestAccepted, // "requestAccepted"
    adShow,          // "adShow"
    broadcast,       // "broadcast" (the designer's preview only)
};

// One message pushed to the overlay pages; absent members are left out.
struct OverlayEvent {
    OverlayEventType type = OverlayEventType::config;
    std::optional<QString> title;
    std::optional<QString> artist;
    std::optional<QString> guestName;
    std::optional<QString> content;
    std::optional<qint64> guestCount;
    std::optional<OverlayConfig> config;
    std::optional<QString> adHtml;
    std::optional<qint64> upVotes;
    std::optional<qint64> downVotes;
    bool operator==(const OverlayEvent &) const = default;
};

// What AppStore uses of the local overlay server (HTTP page and WebSocket
// pushes for streaming software). Main thread only.
class OverlayServerApi {
public:
    virtual ~OverlayServerApi() = default;

    virtual bool isRunning() const = 0;
    virtual OverlayConfig overlayConfig() const = 0;
    virtual void setOverlayConfig(OverlayConfig config) = 0;
    // While off, live-data events are not sent (config and initial state are).
    virtual bool liveDataEnabled() const = 0;
    virtual void setLiveDataEnabled(bool enabled) = 0;
    // Builds the message each newly connected page receives.
    virtual void setInitialStateProvider(std::function<OverlayEvent()> provider) = 0;
    // Starts listening on the port; nothing on success, else the failure's text.
    virtual std::optional<QString> start(qint64 port) = 0;
    virtual void stop() = 0;
    virtual void broadcast(OverlayEvent event, bool force) = 0;
};

// Until the overlay server exists: never runs; start fails; every operation
// logs one "[Overlay] not available in this build: …" line. The plain fields
// (configuration, live-data switch) are kept.
class UnavailableOverlayServer final : public OverlayServerApi {
public:
    bool isRunning() const override { return false; }
    OverlayConfig overlayConfig() const override { return m_config; }
    void setOverlayConfig(OverlayConfig config) override { m_config = std::move(config); }
    bool liveDataEnabled() const override { return m_liveDataEnabled; }
    void setLiveDataEnabled(bool enabled) override { m_liveDataEnabled = enabled; }
    void setInitialStateProvider(std::function<OverlayEvent()> provider) override;
    std::optional<QString> start(qint64 port) override;
    void stop() override;
    void broadcast(OverlayEvent event, bool force) override;

private:
    OverlayConfig m_config;
    bool m_liveDataEnabled = true;
};

} // namespace jukora::live
