# Benchmarks built on the tests' fixtures, defined here so that
# -DKESTRANE_BENCHMARKS=ON builds them with or without -DKESTRANE_TESTS.
find_package(benchmark REQUIRED)
if(NOT TARGET GTest::gtest)
  find_package(GTest REQUIRED)
endif()
set(bench_dir ${CMAKE_CURRENT_LIST_DIR})

# The interpreter's cost per line, in a program view.
add_executable(bench_interpreter ${bench_dir}/programs/bench/InterpreterBenchmark.cpp)
target_link_libraries(bench_interpreter PRIVATE programs benchmark::benchmark GTest::gtest)
target_compile_definitions(bench_interpreter PRIVATE KESTRANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")

# Frames of the 3D view, drawn off the screen.
add_executable(bench_sim3d ${bench_dir}/sim3d/Sim3dBenchmark.cpp)
target_link_libraries(bench_sim3d PRIVATE platform_sim3d_view)

# The shipped frame following the sample's cycle, against real time.
add_executable(bench_sample_cycle ${bench_dir}/mainframe/bench/SampleCycleBenchmark.cpp)
target_link_libraries(bench_sample_cycle PRIVATE shell GTest::gtest)
add_dependencies(bench_sample_cycle data_files)

# What a computation line costs in the shipped frame with the sample open.
add_executable(bench_program_lines ${bench_dir}/mainframe/bench/ProgramLinesBenchmark.cpp)
target_link_libraries(bench_program_lines PRIVATE shell benchmark::benchmark GTest::gtest)
add_dependencies(bench_program_lines data_files)

# Save and load of cells of 50 to 5,000 objects.
add_executable(bench_cell_file ${bench_dir}/sim3d/CellFileBenchmark.cpp)
target_link_libraries(bench_cell_file PRIVATE platform_sim3d)

# The sample cell's first picture after the start of kestrane, cold and warm,
# against a bare Qt window with an OpenGL widget; both are timed to their
# first frame by a small library preloaded into them.
find_package(Qt6 REQUIRED COMPONENTS OpenGLWidgets)
add_executable(bench_first_picture_anchor ${bench_dir}/mainframe/bench/FirstPictureAnchor.cpp)
target_link_libraries(bench_first_picture_anchor PRIVATE Qt6::Widgets Qt6::OpenGLWidgets)
add_library(bench_first_swap SHARED ${bench_dir}/mainframe/bench/FirstSwapStamp.cpp)
target_link_libraries(bench_first_swap PRIVATE ${CMAKE_DL_LIBS})
set_target_properties(bench_first_swap PROPERTIES AUTOMOC OFF)
add_executable(bench_first_picture ${bench_dir}/mainframe/bench/FirstPictureBenchmark.cpp)
target_include_directories(bench_first_picture PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(bench_first_picture PRIVATE Qt6::Core)
add_dependencies(bench_first_picture data_files kestrane bench_first_picture_anchor
                 bench_first_swap)

# A link request to the controller simulator, against a bare loopback round
# trip; the simulator comes along when the tests are not built.
if(NOT TARGET peer_yaskawa)
  add_subdirectory(${bench_dir}/peers ${CMAKE_BINARY_DIR}/tests/peers)
endif()
add_executable(bench_link ${bench_dir}/link/bench/LinkRoundTripBenchmark.cpp)
target_link_libraries(bench_link PRIVATE link peer_yaskawa)
set_target_properties(bench_link PROPERTIES AUTOMOC OFF)
