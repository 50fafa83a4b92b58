target_link_libraries(${name} PRIVATE snd3_product)
ovx_bench_reads_content(${name})
