# The 3D cell window of the shipped program while a program runs: the real
# frame and driver in simulation with the sample open, on a virtual display.
kestrane_add_test(test_cell_during_run ${CMAKE_CURRENT_SOURCE_DIR}/CellSendDuringRunTest.cpp
                  ${CMAKE_CURRENT_SOURCE_DIR}/CellPrintTest.cpp)
target_link_libraries(test_cell_during_run PRIVATE shell Qt6::Test)
target_include_directories(test_cell_during_run PRIVATE ${CMAKE_SOURCE_DIR}
    ${CMAKE_SOURCE_DIR}/tests/mainframe ${CMAKE_SOURCE_DIR}/tests/common)
