# Parameter sets and the Set Parameters window over a fake driver and a
# parameter folder of the test's own.
kestrane_add_test(test_parameter_windows ParameterSetTest.cpp SetupWindowsTest.cpp)
target_link_libraries(test_parameter_windows PRIVATE operation Qt6::Test)
target_include_directories(test_parameter_windows PRIVATE ${CMAKE_SOURCE_DIR})
# The calibration window works on the parameter sets as they are shipped.
target_compile_definitions(test_parameter_windows PRIVATE
    SHIPPED_PARAMETER_SETS="${CMAKE_SOURCE_DIR}/data/CommonFiles/Halvornex/Tavmoren V10/AppData/Par/MHJF")
