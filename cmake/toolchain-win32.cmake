# Cross build for 32-bit Windows (see toolchain-mingw.cmake).
set(MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(DLLTOOL_MACHINE i386)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw.cmake)
