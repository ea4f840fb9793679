# A vision program on the per-user local channel.
find_package(Qt6 REQUIRED COMPONENTS Core Network)
add_library(peer_vision STATIC ${CMAKE_CURRENT_LIST_DIR}/vision/VisionSimulator.cpp
                               ${CMAKE_CURRENT_LIST_DIR}/vision/VisionSimulator.h)
target_include_directories(peer_vision PUBLIC ${CMAKE_CURRENT_LIST_DIR}/vision ${CMAKE_SOURCE_DIR})
set_target_properties(peer_vision PROPERTIES AUTOMOC OFF)
target_link_libraries(peer_vision PUBLIC platform_core Qt6::Core Qt6::Network)
