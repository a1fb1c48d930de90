if(TARGET jukora_cdjlink_nfs)
  jukora_add_bench(bench_nfs SOURCES ${CMAKE_CURRENT_LIST_DIR}/NfsBench.cpp LIBS jukora_cdjlink_nfs)
endif()
