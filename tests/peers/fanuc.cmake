# The Fanuc controller simulator, on the scripted TCP peer of krc.cmake
# (the target is resolved when the build is generated, whichever file comes first).
add_library(peer_fanuc STATIC ${CMAKE_CURRENT_SOURCE_DIR}/fanuc/FanucSimulator.cpp
                              ${CMAKE_CURRENT_SOURCE_DIR}/fanuc/FanucSimulator.h)
target_include_directories(peer_fanuc PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/fanuc)
set_target_properties(peer_fanuc PROPERTIES AUTOMOC OFF)
target_link_libraries(peer_fanuc PUBLIC peer_krc)
