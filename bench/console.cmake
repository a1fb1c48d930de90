jukora_add_bench(bench_console SOURCES ${CMAKE_CURRENT_LIST_DIR}/ConsoleBench.cpp LIBS jukora_console)
