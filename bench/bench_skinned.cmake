target_link_libraries(${name} PRIVATE ovx_knob ovx_filmstripcontrol ovx_needledisplay)
target_compile_definitions(${name} PRIVATE OVX_BENCH_DATA_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/data")
add_dependencies(${name} ovx_skin)
