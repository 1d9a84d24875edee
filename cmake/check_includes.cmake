# Refuses, before anything compiles, the two includes the layer roots alone cannot stop or only
# stop with a bare "file not found": a relative include ("../state/x.h" walks around the include
# roots into any folder), an include of a folder of a higher layer, and an include of a folder
# named after the including one in its layer's list, so that no two folders include each other.
#
# cmake -DSOURCE_DIR=<src> -DLAYERS=<layer>=<folder>,<folder>|<layer>=... [-DSTAMP=<file>]
#       -P check_includes.cmake
# LAYERS lists the layers from the bottom up, and each layer's folders from the bottom up. Every finding is printed as file:line: why; the
# stamp is written only when there is none.

if(NOT SOURCE_DIR OR NOT LAYERS)
  message(FATAL_ERROR "check_includes.cmake needs SOURCE_DIR and LAYERS")
endif()
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)
get_filename_component(SHOWN_FROM "${SOURCE_DIR}" DIRECTORY)

string(REPLACE "|" ";" layer_entries "${LAYERS}")
set(depth 0)
set(rank 0)
set(all_folders)
foreach(entry IN LISTS layer_entries)
  string(REGEX MATCH "^([^=]+)=(.*)$" matched "${entry}")
  if(NOT matched)
    message(FATAL_ERROR "check_includes.cmake: a layer is named as layer=folder,folder, not '${entry}'")
  endif()
  set(layer "${CMAKE_MATCH_1}")
  string(REPLACE "," ";" folders "${CMAKE_MATCH_2}")
  foreach(folder IN LISTS folders)
    set(layer_of_${folder} "${layer}")
    set(depth_of_${folder} ${depth})
    set(rank_of_${folder} ${rank})
    set(folders_of_${layer} "${CMAKE_MATCH_2}")
    math(EXPR rank "${rank} + 1")
    list(APPEND all_folders "${folder}")
  endforeach()
  math(EXPR depth "${depth} + 1")
endforeach()

set(findings)
foreach(folder IN LISTS all_folders)
  file(GLOB_RECURSE files "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
  list(SORT files)
  foreach(file IN LISTS files)
    file(RELATIVE_PATH shown "${SHOWN_FROM}" "${file}")
    get_filename_component(here "${file}" DIRECTORY)
    file(READ "${file}" content)
    # One list element per line: the characters that mean something to a CMake list go first.
    string(REPLACE ";" "," content "${content}")
    string(REPLACE "[" "(" content "${content}")
    string(REPLACE "]" ")" content "${content}")
    string(REPLACE "\n" ";" lines "${content}")
    set(number 0)
    foreach(line IN LISTS lines)
      math(EXPR number "${number} + 1")
      if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
        continue()
      endif()
      set(target "${CMAKE_MATCH_1}")
      if(target MATCHES "(^|/)\\.\\.?(/|$)")
        get_filename_component(landed "${here}/${target}" ABSOLUTE)
        file(RELATIVE_PATH landed "${SOURCE_DIR}" "${landed}")
        set(where "outside src/")
        if(NOT landed MATCHES "^\\.\\.")
          set(where "${landed}")
          string(REGEX MATCH "^[^/]+" to "${landed}")
          if(DEFINED layer_of_${to})
            set(where "${landed} in the ${layer_of_${to}} layer")
          endif()
        endif()
        list(APPEND findings "${shown}:${number}: relative include \"${target}\" (it reaches \
${where}): include a header by its folder from the layer's root, as \"folder/name.h\"")
      elseif(target MATCHES "^([^/]+)/")
        set(to "${CMAKE_MATCH_1}")
        if(DEFINED depth_of_${to} AND depth_of_${to} GREATER depth_of_${folder})
          list(APPEND findings "${shown}:${number}: \"${target}\" is in the \
${layer_of_${to}} layer, above the ${layer_of_${folder}} layer of ${folder}/: an include never \
runs upward")
        elseif(DEFINED rank_of_${to} AND depth_of_${to} EQUAL depth_of_${folder}
               AND rank_of_${to} GREATER rank_of_${folder})
          string(REPLACE "," ", " order "${folders_of_${layer_of_${folder}}}")
          list(APPEND findings "${shown}:${number}: \"${target}\" is in ${to}/, after ${folder}/ \
in the ${layer_of_${folder}} layer's order (${order}): a folder includes only the folders before \
it, so that no two folders include each other")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

if(findings)
  list(JOIN findings "\n" text)
  message(FATAL_ERROR "Includes that break the layers:\n${text}")
endif()
if(STAMP)
  file(TOUCH "${STAMP}")
endif()
