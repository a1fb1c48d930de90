// Precompiled once and shared by every benchmark (JUKORA_BENCH_PCH,
// bench/CMakeLists.txt): the library set plus Google Benchmark.
#pragma once

#include "JukoraPch.h"

#include <benchmark/benchmark.h>
