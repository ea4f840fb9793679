# The controller error reporter over a fake main window (its source lives
# with the other operation tests).
kestrane_add_test(test_error_reporter ${CMAKE_SOURCE_DIR}/tests/operation/ErrorReporterTest.cpp)
target_link_libraries(test_error_reporter PRIVATE operation)
target_include_directories(test_error_reporter PRIVATE ${CMAKE_SOURCE_DIR})

# The Data Dashboard, the Messages window and the cell object dialogs over
# fake hosts and the scene model.
kestrane_add_test(test_cell_monitor CellMonitorTest.cpp CellObjectDialogsTest.cpp
                  CellMonitorScreenshotTest.cpp)
target_link_libraries(test_cell_monitor PRIVATE cell3d Qt6::Test)
target_include_directories(test_cell_monitor PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_definitions(test_cell_monitor PRIVATE KESTRANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
