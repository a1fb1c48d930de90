jukora_add_bench(bench_events_merge SOURCES ${CMAKE_CURRENT_LIST_DIR}/EventsMergeBench.cpp LIBS jukora_model)
