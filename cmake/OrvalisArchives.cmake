# Packing archives during the build.
#
#   orvalis_pack_archive(<file name> SOURCES <dir>...
#                        [GENERATED_SOURCES <dir>... DEPENDS <file>... TARGETS <target>...])
#
# packs every file under the source directories into bin/<file name> with
# vlixpack, again whenever a file under them changes, appears or goes. A
# source directory that does not exist (git keeps no empty folders) counts
# as empty; with none left the archive holds an empty root.
# GENERATED_SOURCES are folders the build fills: the files listed in DEPENDS,
# made by the TARGETS (which run first).
function(orvalis_pack_archive archive)
  cmake_parse_arguments(P "" "" "SOURCES;GENERATED_SOURCES;DEPENDS;TARGETS" ${ARGN})
  string(MAKE_C_IDENTIFIER "${archive}" _id)

  set(_dirs)
  set(_files)
  set(_listing "")
  foreach(_dir IN LISTS P_SOURCES)
    # The glob is checked again at every build, so a new or removed file (or
    # the folder itself appearing) makes CMake run again and redo the list.
    file(GLOB_RECURSE _found LIST_DIRECTORIES true CONFIGURE_DEPENDS "${_dir}/*")
    if(NOT IS_DIRECTORY "${_dir}")
      continue()
    endif()
    list(APPEND _dirs "${_dir}")
    list(SORT _found)
    foreach(_path IN LISTS _found)
      string(APPEND _listing "${_path}\n")
      if(NOT IS_DIRECTORY "${_path}")
        list(APPEND _files "${_path}")
      endif()
    endforeach()
  endforeach()
  list(APPEND _dirs ${P_GENERATED_SOURCES})
  if(NOT _dirs)
    set(_empty "${CMAKE_CURRENT_BINARY_DIR}/${_id}_empty")
    file(MAKE_DIRECTORY "${_empty}")
    list(APPEND _dirs "${_empty}")
  endif()

  # The list of inputs, rewritten only when it changes, so a file that goes
  # away packs the archive again too.
  set(_inputs "${CMAKE_CURRENT_BINARY_DIR}/${_id}.inputs")
  file(WRITE "${_inputs}.new" "${_listing}")
  configure_file("${_inputs}.new" "${_inputs}" COPYONLY)

  set(_out "${ORVALIS_BIN_DIR}/${archive}")
  add_custom_command(OUTPUT "${_out}"
    COMMAND vlixpack pack ${_dirs} "${_out}"
    DEPENDS vlixpack "${_inputs}" ${_files} ${P_DEPENDS}
    COMMENT "Packing ${archive}"
    VERBATIM)
  add_custom_target(archive_${_id} ALL DEPENDS "${_out}")
  if(P_TARGETS)
    add_dependencies(archive_${_id} ${P_TARGETS})
  endif()
endfunction()
