# Build flavour and PE header settings of every DLL and program.
#
# KLIX_RELEASE_BUILD builds what the release bundles ship (scripts/release.sh
# configures build/release-<arch> with it, without the tests): the DLLs
# without their test hooks (KLIX.env section TEST), and debug information
# that names no folder of the machine that built it, so that the same
# sources give the same bytes wherever they are built. Every other build
# keeps the hooks: the tests need them.
option(KLIX_RELEASE_BUILD "Build the release flavour: no test hooks, no build folders in the debug information" OFF)
if(KLIX_RELEASE_BUILD)
  if(NOT DEFINED KLIX_TESTS OR KLIX_TESTS)
    message(FATAL_ERROR "a release build has no tests (they need the test hooks): configure it with -DKLIX_TESTS=OFF")
  endif()
  # The last map given is tried first: the build folder before the sources.
  add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}=/klix -ffile-prefix-map=${CMAKE_BINARY_DIR}=/klix-build)
  # The linker's map of each deliverable: which runtime archives went into
  # it (the release check holds the third-party notices against them).
  set(KLIX_LINK_MAPS ON)
else()
  add_compile_definitions(KLIX_TEST_HOOKS)
endif()

# PE headers. The newest functions the DLLs and programs import are Windows
# Vista's (slim reader/writer locks, condition variables, one-time
# initialisation, GetTickCount64): the headers say so, subsystem and
# operating system version 6.0 (the release check holds the version against
# the imports). The build id (a CodeView record in the debug directory)
# ties each stripped file to its unstripped twin in the symbols package.
add_link_options(-Wl,--major-subsystem-version,6 -Wl,--minor-subsystem-version,0
                 -Wl,--major-os-version,6 -Wl,--minor-os-version,0 -Wl,--build-id)

# klix_link_map(<target>): writes <file>.map beside the target's file in a
# release build.
function(klix_link_map target)
  if(KLIX_LINK_MAPS)
    target_link_options(${target} PRIVATE "LINKER:-Map=$<TARGET_FILE:${target}>.map")
  endif()
endfunction()
