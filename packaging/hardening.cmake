# Debian's hardening flags, as its own packages are built: fortify, stack
# protector, format checks, relro and bind-now (dpkg-buildflags with
# hardening=+all), and bounds-checked standard containers.
find_program(SNIPORA_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT SNIPORA_DPKG_BUILDFLAGS)
  message(WARNING "dpkg-buildflags (Debian's dpkg-dev) is missing: the build is not hardened")
  return()
endif()
function(snipora_buildflags kind out)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                          ${SNIPORA_DPKG_BUILDFLAGS} --get ${kind}
                  OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  # The build type chooses optimisation and debugging information; the prefix
  # map would name the folder cmake ran in.
  list(FILTER flags EXCLUDE REGEX "^(-g|-O.?|-ffile-prefix-map=.*)$")
  set(${out} ${flags} PARENT_SCOPE)
endfunction()
snipora_buildflags(CPPFLAGS cppflags)
snipora_buildflags(CXXFLAGS cxxflags)
snipora_buildflags(LDFLAGS ldflags)
add_compile_options(${cppflags} ${cxxflags})
add_compile_definitions(_GLIBCXX_ASSERTIONS)
add_link_options(${ldflags})
