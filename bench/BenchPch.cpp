// The one source of jukora_bench_pch, the target that makes the precompiled
// header every benchmark reuses (see bench/CMakeLists.txt).
