# The KRC controller simulator and the scripted TCP peer it shares with the
# Fanuc simulator.
add_library(peer_krc STATIC ${CMAKE_CURRENT_SOURCE_DIR}/krc/ScriptedTcpPeer.cpp
                            ${CMAKE_CURRENT_SOURCE_DIR}/krc/ScriptedTcpPeer.h
                            ${CMAKE_CURRENT_SOURCE_DIR}/krc/KrcSimulator.cpp
                            ${CMAKE_CURRENT_SOURCE_DIR}/krc/KrcSimulator.h)
target_include_directories(peer_krc PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/krc)
set_target_properties(peer_krc PROPERTIES AUTOMOC OFF)
find_package(Threads REQUIRED)
target_link_libraries(peer_krc PUBLIC Threads::Threads)
