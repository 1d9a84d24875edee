# Algorithm programs built or copied beside the executable, where the program looks for them.

# Algorithm programs in Python: the module and each sample script go beside the executable in
# the build folder as well, a script under the name the runner looks for.
set(OLMA_PYTHON_MODULE ${CMAKE_SOURCE_DIR}/examples/common/olma_algorithm.py)
set(OLMA_SCRIPT_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                            WORLD_READ WORLD_EXECUTE)
configure_file(${OLMA_PYTHON_MODULE} ${CMAKE_BINARY_DIR}/olma_algorithm.py COPYONLY)
file(GLOB OLMA_PYTHON_EXAMPLES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/examples/d505_*.py)
set(OLMA_PYTHON_PROGRAMS "")
foreach(example ${OLMA_PYTHON_EXAMPLES})
  get_filename_component(name ${example} NAME_WE)
  configure_file(${example} ${CMAKE_BINARY_DIR}/${name}.exe COPYONLY
                 FILE_PERMISSIONS ${OLMA_SCRIPT_PERMISSIONS})
  list(APPEND OLMA_PYTHON_PROGRAMS ${CMAKE_BINARY_DIR}/${name}.exe)
endforeach()
