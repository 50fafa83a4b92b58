target_link_libraries(${name} PRIVATE ovx_tweak ovx_dsp)
