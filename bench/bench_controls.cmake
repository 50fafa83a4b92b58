target_link_libraries(${name} PRIVATE ovx_control)
