# The positions, jog, teach and hardware-setup windows over a fake driver
# and a fake frame.
kestrane_add_test(test_operation_windows OperationFakes.h PositionsDocTest.cpp
                  PositionsViewTest.cpp JogControlTest.cpp TeachPanelTest.cpp
                  HardwareSetupTest.cpp OperationScreenshotTest.cpp)
target_link_libraries(test_operation_windows PRIVATE operation Qt6::Test)
target_include_directories(test_operation_windows PRIVATE ${CMAKE_SOURCE_DIR})

# The same windows against the driver's own code in simulation, its monitor
# passes stepped by the test: the driver and the services are compiled in,
# not the shared library.
file(GLOB OPERATION_WINDOWS_SERVICES ${CMAKE_SOURCE_DIR}/services/*.cpp)
# The start-up's language file check needs the delivered texts the services
# library builds in; these windows never start the program.
list(FILTER OPERATION_WINDOWS_SERVICES EXCLUDE REGEX "/LanguageFileCheck\\.cpp$")
kestrane_add_test(test_operation_windows_sim OperationSimulationTest.cpp
                  ${OPERATION_WINDOWS_SERVICES}
                  ${CMAKE_SOURCE_DIR}/operation/OperationDriver.cpp
                  ${CMAKE_SOURCE_DIR}/operation/OperationTexts.cpp
                  ${CMAKE_SOURCE_DIR}/operation/TextFormat.cpp
                  ${CMAKE_SOURCE_DIR}/operation/PosDoc.cpp
                  ${CMAKE_SOURCE_DIR}/operation/PosView.cpp
                  ${CMAKE_SOURCE_DIR}/operation/PosView.h
                  ${CMAKE_SOURCE_DIR}/operation/DlgEditPosition.cpp
                  ${CMAKE_SOURCE_DIR}/operation/DlgEditPosition.h
                  ${CMAKE_SOURCE_DIR}/operation/DlgTeachOnePos.cpp
                  ${CMAKE_SOURCE_DIR}/operation/DlgTeachOnePos.h
                  ${CMAKE_SOURCE_DIR}/operation/DlgMMove.cpp
                  ${CMAKE_SOURCE_DIR}/operation/DlgMMove.h)
target_link_libraries(test_operation_windows_sim PRIVATE driver platform_ui platform_files
                      platform_core Qt6::Widgets Qt6::Test)
target_include_directories(test_operation_windows_sim PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_definitions(test_operation_windows_sim PRIVATE
    DRIVER_TEMPLATE_DIR="${CMAKE_SOURCE_DIR}/data/CommonFiles/Halvornex/Tavmoren V10/AppData/")
