# The cell-management station simulator.
add_library(peer_cellstation STATIC ${CMAKE_CURRENT_SOURCE_DIR}/cellstation/CellStationSimulator.cpp
                                    ${CMAKE_CURRENT_SOURCE_DIR}/cellstation/CellStationSimulator.h)
target_include_directories(peer_cellstation PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/cellstation)
set_target_properties(peer_cellstation PROPERTIES AUTOMOC OFF)
find_package(Threads REQUIRED)
target_link_libraries(peer_cellstation PUBLIC Threads::Threads)

# The simulator on the command line, to drive a running station driver.
add_executable(cellstation ${CMAKE_CURRENT_SOURCE_DIR}/cellstation/CellStationMain.cpp)
target_link_libraries(cellstation PRIVATE peer_cellstation)
set_target_properties(cellstation PROPERTIES AUTOMOC OFF)
