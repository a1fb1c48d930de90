/*
 * Keeps the overlay server's state in plain fields and opens no port. Starting and stopping flip
 * the running flag and leave a trace, and broadcasts pile up in order for a test to read whole or
 * by type.
 */
#pragma once

// A fake of the overlay server: it notes what it was told and broadcast.

#include "live/OverlayServerApi.h"

#include <QList>

#include <functional>
#include <optional>

namespace jukora::live::test {

class FakeOverlay : public OverlayServerApi {
public:
    bool running = false;
    OverlayConfig config;
    bool liveData = true;
    // Stored but not called here; a test invokes it to see the state a newly joined overlay would
    // be given.
    std::function<OverlayEvent()> initialState;
    QList<OverlayEvent> broadcasts;
    QList<qint64> started;
    int stops = 0;

    bool isRunning() const override { return running; }
    OverlayConfig overlayConfig() const override { return config; }
    void setOverlayConfig(OverlayConfig value) override { config = value; }
    bool liveDataEnabled() const override { return liveData; }
    void setLiveDataEnabled(bool value) override { liveData = value; }
    void setInitialStateProvider(std::function<OverlayEvent()> provider) override { initialState = std::move(provider); }
    // Returns nullopt for every port, and a second start while running is recorded too.
    std::optional<QString> start(qint64 port) override
    {
        started << port;
        running = true;
        return std::nullopt;
    }
    void stop() override
    {
        // Counts each call, even when nothing was running.
        ++stops;
        running = false;
    }
    // Events are kept whether or not the server is running; the flag is dropped.
    void broadcast(OverlayEvent event, bool) override { broadcasts.append(event); }

    // One entry per broadcast, repeats included, so a test can compare the exact sequence.
    QList<OverlayEventType> types() const
    {
        QList<OverlayEventType> out;
        for (const OverlayEvent &event : broadcasts)
            out << event.type;
        return out;
    }
};

} // namespace jukora::live::test
