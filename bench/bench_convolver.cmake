# zita-convolver (Debian libzita-convolver-dev) is the reference here and nowhere else.
find_library(ZITA_CONVOLVER_LIBRARY zita-convolver REQUIRED)
target_link_libraries(${name} PRIVATE ovx_convolver ${ZITA_CONVOLVER_LIBRARY} PkgConfig::FFTW3 Threads::Threads)
