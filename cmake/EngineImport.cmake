# engine_client: what a caller links to reach the engine's client library.
# Windows: an import library made from the engine's import .def, ordinals only.
# Linux: the engine library target itself (DT_NEEDED libw64btrv.so).
if(WIN32)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(_engine_def ${PROJECT_SOURCE_DIR}/engine/w64btrv-import.def)
    set(_engine_lib ${CMAKE_BINARY_DIR}/lib/libw64btrv-import.a)
  else()
    set(_engine_def ${PROJECT_SOURCE_DIR}/engine/wbtrv32-import.def)
    set(_engine_lib ${CMAKE_BINARY_DIR}/lib/libwbtrv32-import.a)
  endif()
  add_custom_command(OUTPUT ${_engine_lib}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/lib
    COMMAND ${CMAKE_DLLTOOL} -m ${DLLTOOL_MACHINE} -d ${_engine_def} -l ${_engine_lib}
    DEPENDS ${_engine_def} VERBATIM)
  add_custom_target(engine_client_import DEPENDS ${_engine_lib})
  add_library(engine_client INTERFACE)
  add_dependencies(engine_client engine_client_import)
  target_link_libraries(engine_client INTERFACE ${_engine_lib})
  target_include_directories(engine_client INTERFACE ${PROJECT_SOURCE_DIR}/engine/include)
endif()
# On Linux, engine/CMakeLists.txt defines engine_client as an alias of the engine library.
