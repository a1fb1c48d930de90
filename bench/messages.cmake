jukora_add_bench(bench_messages SOURCES ${CMAKE_CURRENT_LIST_DIR}/MessagesBench.cpp LIBS jukora_screens_messages)
