if(TARGET jukora_cdjlibrary)
  jukora_add_bench(bench_cdjlibrary_db SOURCES ${CMAKE_CURRENT_LIST_DIR}/CDJDatabaseBench.cpp LIBS jukora_cdjlibrary)
endif()
