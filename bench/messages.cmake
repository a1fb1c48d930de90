jukora_add_bench(bench_messages SOURCES ${CMAKE_CURRENT_LIST_DIR}/MessagesBench.cpp LIBS jukora_screens_messages)

# Deleting conversations against the stand-in service (test-support libraries:
# only when the tests are built).
if(TARGET jukora_test_service AND TARGET jukora_test_live)
  add_executable(bench_messages_delete ${CMAKE_CURRENT_LIST_DIR}/MessagesDeleteBench.cpp)
  target_link_libraries(bench_messages_delete PRIVATE jukora_screens_messages jukora_test_live jukora_test_service Qt6::Test)
  set_target_properties(bench_messages_delete PROPERTIES AUTOMOC ON)
endif()
