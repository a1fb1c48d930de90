jukora_add_bench(bench_live SOURCES ${CMAKE_CURRENT_LIST_DIR}/LiveBench.cpp LIBS jukora_live)
