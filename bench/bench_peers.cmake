# The peer's LV2 plug-ins (Debian guitarix-lv2) are hosted through lilv (liblilv-dev); both are
# benchmark references and nothing else links them.
pkg_check_modules(LILV REQUIRED IMPORTED_TARGET lilv-0)
target_link_libraries(${name} PRIVATE snd3_product PkgConfig::LILV)
ovx_bench_reads_content(${name})
