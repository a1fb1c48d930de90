if(TARGET jukora_cdjlibrary)
  jukora_add_bench(bench_cdjlibrary_db SOURCES ${CMAKE_CURRENT_LIST_DIR}/CDJDatabaseBench.cpp LIBS jukora_cdjlibrary)
  jukora_add_bench(bench_cdjlibrary
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/CDJLibrarySyncBench.cpp
    LIBS jukora_cdjlibrary Qt6::Core)
  target_compile_definitions(bench_cdjlibrary PRIVATE JUKORA_BENCH_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endif()
