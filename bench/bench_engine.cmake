target_link_libraries(${name} PRIVATE snd3_product)
