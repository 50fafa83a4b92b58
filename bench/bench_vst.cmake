target_link_libraries(${name} PRIVATE snd3_product ${CMAKE_DL_LIBS})
target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/platform)
target_compile_definitions(${name} PRIVATE OVX_VST_PLUGIN="$<TARGET_FILE:SonderixVst>")
add_dependencies(${name} SonderixVst)
