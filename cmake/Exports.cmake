# Export tables.
#
# Each DLL keeps its exports in one table file, one export a line:
#
#   <ordinal> <exported name> <words|cdecl> [<C symbol>]
#
# words: 32-bit argument words of a __stdcall function (byte count = 4 x words
# on the 32-bit build); cdecl: plain C convention. The C symbol defaults to
# the exported name; a quoted exported name such as
# "@NTGTEN_FINGER_takePicture_Old$qqspuci" needs the C symbol given.
# Lines starting with # are comments.
#
# klix_exports(<target> <table>) generates the module definition the DLL is
# linked with (plain names, given ordinals) and an import library
# <target>_import that consumers link: on the 32-bit build it maps the
# decorated symbols (Foo@8) to the plain export names.

function(klix_exports target table)
  set(table "${CMAKE_CURRENT_SOURCE_DIR}/${table}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${table}")
  file(STRINGS "${table}" lines)
  get_target_property(outname ${target} OUTPUT_NAME)
  if(NOT outname)
    set(outname ${target})
  endif()
  set(dll_def "LIBRARY ${outname}.dll\nEXPORTS\n")
  set(imp_def "LIBRARY ${outname}.dll\nEXPORTS\n")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^#")
      continue()
    endif()
    string(REGEX REPLACE "[ \t]+" ";" parts "${line}")
    list(LENGTH parts n)
    list(GET parts 0 ordinal)
    list(GET parts 1 name)
    list(GET parts 2 words)
    if(n GREATER 3)
      list(GET parts 3 symbol)
    else()
      set(symbol "${name}")
    endif()
    set(quoted OFF)
    if(name MATCHES "^\"")
      set(quoted ON)
    endif()
    if(KLIX_WIDTH EQUAL 32 AND NOT words STREQUAL "cdecl")
      math(EXPR bytes "${words} * 4")
      set(decorated "${symbol}@${bytes}")
      set(imported "${name}@${bytes}")
    else()
      set(decorated "${symbol}")
      set(imported "${name}")
    endif()
    if(name STREQUAL decorated)
      string(APPEND dll_def "  ${name} @${ordinal}\n")
    else()
      string(APPEND dll_def "  ${name}=${decorated} @${ordinal}\n")
    endif()
    # Names that are not C identifiers are found with GetProcAddress only.
    # Clients import the export's name, whatever symbol inside the DLL it names.
    if(NOT quoted)
      string(APPEND imp_def "  ${imported} @${ordinal}\n")
    endif()
  endforeach()

  set(gen "${CMAKE_CURRENT_BINARY_DIR}/${target}")
  file(WRITE "${gen}.def" "${dll_def}")
  file(WRITE "${gen}_import.def" "${imp_def}")
  target_sources(${target} PRIVATE "${gen}.def")

  # Made in its own folder under a relative name: dlltool names its symbols
  # after the output path, which would put the build folder into every DLL
  # that links it (and into its build id).
  set(implib "${CMAKE_BINARY_DIR}/lib/lib${outname}_import.a")
  if(KLIX_WIDTH EQUAL 32)
    # dlltool -k keeps the decorated symbol for the linker and imports the
    # plain name the DLL exports.
    add_custom_command(OUTPUT "${implib}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/lib"
      COMMAND ${KLIX_DLLTOOL} -k -d "${gen}_import.def" -l "lib${outname}_import.a" -D ${outname}.dll
      WORKING_DIRECTORY "${CMAKE_BINARY_DIR}/lib"
      DEPENDS "${gen}_import.def" "${table}"
      COMMENT "Import library for ${outname}.dll")
  else()
    add_custom_command(OUTPUT "${implib}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/lib"
      COMMAND ${KLIX_DLLTOOL} -d "${gen}_import.def" -l "lib${outname}_import.a" -D ${outname}.dll
      WORKING_DIRECTORY "${CMAKE_BINARY_DIR}/lib"
      DEPENDS "${gen}_import.def" "${table}"
      COMMENT "Import library for ${outname}.dll")
  endif()
  add_custom_target(${target}_implib DEPENDS "${implib}")
  add_library(${target}_import INTERFACE)
  target_link_libraries(${target}_import INTERFACE "${implib}")
  add_dependencies(${target}_import ${target}_implib ${target})
endfunction()
