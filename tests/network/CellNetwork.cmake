# The cell link, station-driver mode and their readers, over loopback against
# the cell-management station simulator. A station listens on the port its
# number fixes (station + 700), so these tests take turns.
set(KESTRANE_TEST_RESOURCE_LOCK station_ports)
kestrane_add_test(test_cell_network
                  ${CMAKE_CURRENT_SOURCE_DIR}/CellNetworkSupport.h
                  ${CMAKE_CURRENT_SOURCE_DIR}/CellNetworkFormatTest.cpp
                  ${CMAKE_CURRENT_SOURCE_DIR}/CellNetworkLinkTest.cpp
                  ${CMAKE_CURRENT_SOURCE_DIR}/CellNetworkStationTest.cpp
                  ${CMAKE_CURRENT_SOURCE_DIR}/CellNetworkLogTest.cpp
                  ${CMAKE_CURRENT_SOURCE_DIR}/CellNetworkFakeHost.h
                  ${CMAKE_CURRENT_SOURCE_DIR}/CellNetworkWindowTest.cpp)
target_link_libraries(test_cell_network PRIVATE network peer_cellstation Qt6::Test)
target_include_directories(test_cell_network PRIVATE ${CMAKE_SOURCE_DIR})

# The real program as a station driver against the simulator.
if(TARGET kestrane)
  kestrane_add_test(test_cell_station_program
                    ${CMAKE_CURRENT_SOURCE_DIR}/CellNetworkEndToEndTest.cpp)
  target_link_libraries(test_cell_station_program PRIVATE peer_cellstation Qt6::Network)
  add_dependencies(test_cell_station_program kestrane)
endif()

# The main frame with its station driver in one process.
if(TARGET shell)
  kestrane_add_test(test_cell_station_frame
                    ${CMAKE_CURRENT_SOURCE_DIR}/CellNetworkMainFrameTest.cpp)
  target_link_libraries(test_cell_station_frame PRIVATE shell peer_cellstation Qt6::Test)
  target_include_directories(test_cell_station_frame
                             PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests/mainframe)
endif()
unset(KESTRANE_TEST_RESOURCE_LOCK)
