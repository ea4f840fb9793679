# XtraDrive drives on a pseudo-terminal.
add_library(peer_xtradrive STATIC ${CMAKE_CURRENT_LIST_DIR}/xtradrive/XtraDriveSimulator.cpp
                                  ${CMAKE_CURRENT_LIST_DIR}/xtradrive/XtraDriveSimulator.h)
target_include_directories(peer_xtradrive PUBLIC ${CMAKE_CURRENT_LIST_DIR}/xtradrive)
set_target_properties(peer_xtradrive PROPERTIES AUTOMOC OFF)
target_link_libraries(peer_xtradrive PUBLIC Threads::Threads)
