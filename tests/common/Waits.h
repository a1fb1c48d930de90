#pragma once

// How long a test waits for a state before it gives up. Tests wait for what
// they expect (a reply, a row, a closed socket), never for a span of time;
// this is only where a run that will never get there ends. Sized for two busy
// cores (ctest runs twice as many tests as there are cores, and CI machines
// may be loaded) and inside ctest's 300-s timeout per test.

namespace jukora::test {

inline constexpr int kGiveUpMs = 120'000;

} // namespace jukora::test
