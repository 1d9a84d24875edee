# The program installed like other Linux programs, and the Debian package made from that.
#
# The program finds its help file and algorithm programs beside its executable (through
# /proc/self/exe, which resolves links), so all of them go into one folder of their own and the
# command in bin/ is a relative link to the executable there. A normal user works in a folder of
# their own that the program sets up from these files.

include(GNUInstallDirs)
# Two packages: olma, the terminal program, and olma-window, the desktop window display with its
# libraries, which only `olma --window` needs.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME olma)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/install)

set(OLMA_INSTALL_PROGRAM_DIR "${CMAKE_INSTALL_LIBDIR}/olma"
    CACHE STRING "Folder, under the prefix, of the executable, its help file and the samples")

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

# The C++ samples are the targets the top level makes from examples/d505_*.cpp. The MPI sample
# goes only as source, with the others': as a program it would make the package depend on Open
# MPI, which a cluster has in its own build anyway.
file(GLOB OLMA_CXX_EXAMPLES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/examples/d505_*.cpp)
set(OLMA_CXX_PROGRAMS "")
foreach(example ${OLMA_CXX_EXAMPLES})
  get_filename_component(name ${example} NAME_WE)
  if(TARGET ${name} AND NOT name IN_LIST OLMA_MPI_EXAMPLES)
    list(APPEND OLMA_CXX_PROGRAMS ${name})
  endif()
endforeach()

install(TARGETS olma ${OLMA_CXX_PROGRAMS} RUNTIME DESTINATION ${OLMA_INSTALL_PROGRAM_DIR})
# The window display's module goes into a folder of its own below the program's, which loads it
# from there when asked: a shared object right below lib/ would make the package run ldconfig
# for a library that no other program links.
install(TARGETS olma_window_module LIBRARY DESTINATION ${OLMA_INSTALL_PROGRAM_DIR}/window
        COMPONENT window PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
# The desktop's menu entry and icon for the window display.
install(FILES ${CMAKE_SOURCE_DIR}/cmake/debian/olma.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT window)
install(FILES ${CMAKE_SOURCE_DIR}/cmake/debian/olma.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT window)
# lintian cannot see that the entry's command comes with the package this one depends on.
install(FILES ${CMAKE_SOURCE_DIR}/cmake/debian/olma-window.lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME olma-window
        COMPONENT window)
# Completion of the options and their values, where bash-completion looks for it.
install(FILES ${CMAKE_SOURCE_DIR}/cmake/debian/olma.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME olma)
install(PROGRAMS ${OLMA_PYTHON_PROGRAMS} DESTINATION ${OLMA_INSTALL_PROGRAM_DIR})
install(FILES ${OLMA_PYTHON_MODULE} DESTINATION ${OLMA_INSTALL_PROGRAM_DIR})
if(TARGET olma_help)
  install(FILES ${CMAKE_BINARY_DIR}/d505.hlp DESTINATION ${OLMA_INSTALL_PROGRAM_DIR})
endif()
# The mark of an installed program's folder: shared by everyone, so every user, root included,
# works in a folder of their own (the build folder has no mark and stays the working folder).
file(WRITE ${CMAKE_BINARY_DIR}/install/olma.installed
     "This folder belongs to the installed OLMA. Each user works in a folder of their own.\n")
install(FILES ${CMAKE_BINARY_DIR}/install/olma.installed DESTINATION ${OLMA_INSTALL_PROGRAM_DIR})

# bin/olma: a link relative to the prefix, so the installed tree can be moved as a whole.
if(IS_ABSOLUTE "${OLMA_INSTALL_PROGRAM_DIR}")
  set(olma_program_full "${OLMA_INSTALL_PROGRAM_DIR}")
else()
  set(olma_program_full "${CMAKE_INSTALL_PREFIX}/${OLMA_INSTALL_PROGRAM_DIR}")
endif()
file(RELATIVE_PATH olma_link_target "${CMAKE_INSTALL_FULL_BINDIR}" "${olma_program_full}/olma")
file(CREATE_LINK ${olma_link_target} ${CMAKE_BINARY_DIR}/install/olma SYMBOLIC)
install(FILES ${CMAKE_BINARY_DIR}/install/olma DESTINATION ${CMAKE_INSTALL_BINDIR})

# The manual page, compressed as Debian keeps them.
set(OLMA_MAN_PAGE ${CMAKE_SOURCE_DIR}/docs/olma.1)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/install/olma.1.gz
  COMMAND sh -c "gzip -9n -c \"$0\" > \"$1\"" ${OLMA_MAN_PAGE} ${CMAKE_BINARY_DIR}/install/olma.1.gz
  DEPENDS ${OLMA_MAN_PAGE}
  COMMENT "Compressing the manual page"
  VERBATIM)
add_custom_target(olma_man_page ALL DEPENDS ${CMAKE_BINARY_DIR}/install/olma.1.gz)
install(FILES ${CMAKE_BINARY_DIR}/install/olma.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# For the writers of algorithm programs: the README's section on them, the C++ header, the
# Python module and the samples' sources.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/README.md)
file(READ ${CMAKE_SOURCE_DIR}/README.md olma_readme)
string(FIND "${olma_readme}" "## Writing an algorithm program for OLMA" olma_section_start)
if(olma_section_start LESS 0)
  message(FATAL_ERROR "README.md has no section on writing an algorithm program")
endif()
string(SUBSTRING "${olma_readme}" ${olma_section_start} -1 olma_section)
string(LENGTH "## Writing" olma_heading_length)
string(SUBSTRING "${olma_section}" ${olma_heading_length} -1 olma_rest)
string(FIND "${olma_rest}" "\n## " olma_section_end)
if(olma_section_end GREATER_EQUAL 0)
  math(EXPR olma_section_end "${olma_section_end} + ${olma_heading_length} + 1")
  string(SUBSTRING "${olma_section}" 0 ${olma_section_end} olma_section)
endif()
string(REGEX REPLACE "^## " "# " olma_section "${olma_section}")
file(WRITE ${CMAKE_BINARY_DIR}/install/algorithm-programs.md "${olma_section}")
install(FILES ${CMAKE_BINARY_DIR}/install/algorithm-programs.md
              ${CMAKE_SOURCE_DIR}/examples/common/olma_algorithm.h ${OLMA_PYTHON_MODULE}
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${OLMA_CXX_EXAMPLES} ${OLMA_PYTHON_EXAMPLES}
              ${CMAKE_SOURCE_DIR}/examples/render_array.sbatch
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# What Debian keeps beside every package's documentation: the licence in its machine-readable
# form and the changelog, compressed as dpkg does it (a native package's changelog.gz).
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/install/changelog.gz
  COMMAND sh -c "gzip -9n -c \"$0\" > \"$1\"" ${CMAKE_SOURCE_DIR}/cmake/debian/changelog
          ${CMAKE_BINARY_DIR}/install/changelog.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/cmake/debian/changelog
  COMMENT "Compressing the changelog"
  VERBATIM)
add_custom_target(olma_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/install/changelog.gz)
install(FILES ${CMAKE_SOURCE_DIR}/cmake/debian/copyright ${CMAKE_BINARY_DIR}/install/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_SOURCE_DIR}/cmake/debian/copyright ${CMAKE_BINARY_DIR}/install/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/olma-window COMPONENT window)

# The header for algorithm programs of one's own: g++ -I /usr/include/olma.
install(FILES ${CMAKE_SOURCE_DIR}/examples/common/olma_algorithm.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/olma)

# `make package`: the Debian packages olma and olma-window for /usr, their library dependencies
# found by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME olma)
if(PROJECT_VERSION)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
else()
  set(CPACK_PACKAGE_VERSION 1.0)
endif()
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# A packager for a distribution gives their own address here.
# A cache variable of its own, so that a build folder configured before keeps no older address.
set(OLMA_PACKAGE_MAINTAINER "the OLMA project team <olma@example.org>"
    CACHE STRING "The Maintainer of the Debian package")
set(CPACK_PACKAGE_CONTACT "${OLMA_PACKAGE_MAINTAINER}")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL olma window)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION math)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_OLMA_PACKAGE_NAME olma)
# libchafa (it tells terminals apart), libpng and giflib (PNG pictures and animations) are
# loaded at run time, so no link names them.
set(CPACK_DEBIAN_OLMA_PACKAGE_DEPENDS "libchafa0, libpng16-16, libgif7")
# The Python sample needs python3; the program and the C++ samples run without it.
set(CPACK_DEBIAN_OLMA_PACKAGE_RECOMMENDS python3)
set(CPACK_DEBIAN_OLMA_PACKAGE_SUGGESTS olma-window)
# Each description's first line is its summary.
set(CPACK_DEBIAN_OLMA_DESCRIPTION
    "menu-driven terminal front end for numerical algorithm programs
OLMA runs an algorithm program that writes its output data sets as files,
then draws every set as a slanted 3D surface with hidden lines removed. It
shows an 80 x 25 PC colour text screen in the terminal, with menus, dialogs
and context help, and its pictures through sixel, the kitty or iTerm2 image
protocols, or Unicode symbol art; it also draws a range of sets into PNG,
SVG, sixel or animated GIF files for scripts. Sample algorithm programs in
C++ and Python are included.")
set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME olma-window)
set(CPACK_DEBIAN_WINDOW_PACKAGE_SOURCE olma)
set(CPACK_DEBIAN_WINDOW_PACKAGE_DEPENDS "olma (= ${CPACK_PACKAGE_VERSION})")
set(CPACK_DEBIAN_WINDOW_DESCRIPTION
    "desktop window display for the OLMA terminal front end
With this package, olma --window (or the desktop menu's OLMA entry) shows
OLMA's 80 x 25 PC screen and its drawings in a desktop window of its own,
through SDL2, for terminals that show no pictures. Algorithm programs and the
DOS shell run inside the window on a terminal of their own (libvterm).")
include(CPack)
