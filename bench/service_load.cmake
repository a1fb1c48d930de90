# Bounded loopback load test of the local web service (run by hand):
#   ./build-bench/bench/service_load [guests] [requests-per-guest] [seconds] [memory]
add_executable(service_load ${CMAKE_CURRENT_LIST_DIR}/service_load.cpp)
target_link_libraries(service_load PRIVATE jukora_service Qt6::Network Qt6::WebSockets)
set_target_properties(service_load PROPERTIES AUTOMOC ON)
