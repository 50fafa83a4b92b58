target_link_libraries(${name} PRIVATE ovx_convolver)
ovx_bench_reads_content(${name})
