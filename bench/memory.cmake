jukora_add_bench(bench_memory SOURCES ${CMAKE_CURRENT_LIST_DIR}/MemoryBench.cpp LIBS jukora_screens_media)
