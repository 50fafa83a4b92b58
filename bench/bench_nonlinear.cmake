target_link_libraries(${name} PRIVATE ovx_dsp ovx_modeling)
