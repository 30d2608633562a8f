# Fails when a file in SOURCE_DIR includes past its layer: a DOS program
# module that reaches the PC other than through pc/calls.h, or the host; the
# PC (pc/) reaching outside itself; any include that climbs with "..", which
# the include roots cannot stop.
#   cmake -DPROGRAM_MODULES=control,platform,... -DSOURCE_DIR=src -P check_layers.cmake
cmake_minimum_required(VERSION 3.20)
if(NOT IS_DIRECTORY "${SOURCE_DIR}" OR NOT PROGRAM_MODULES)
  message(FATAL_ERROR "check_layers: SOURCE_DIR and PROGRAM_MODULES are needed")
endif()
string(REPLACE "," ";" PROGRAM_MODULES "${PROGRAM_MODULES}")

file(GLOB folders RELATIVE ${SOURCE_DIR} LIST_DIRECTORIES true ${SOURCE_DIR}/*)
file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.h ${SOURCE_DIR}/*.cpp)
set(faults "")
foreach(file ${files})
  string(REGEX MATCH "^[^/]+" layer_folder ${file})
  if(layer_folder IN_LIST PROGRAM_MODULES)
    set(layer "the DOS program")
    set(allowed ${PROGRAM_MODULES} pc/calls.h)
  elseif(layer_folder STREQUAL "pc")
    set(layer "the PC")
    set(allowed pc)
  else()
    set(layer "")
  endif()
  file(STRINGS ${SOURCE_DIR}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(line ${lines})
    string(REGEX MATCH "[\"<]([^\">]+)[\">]" quoted "${line}")
    set(included "${CMAKE_MATCH_1}")
    string(REGEX MATCH "^[^/]+" first "${included}")
    if(included MATCHES "(^|/)\\.\\.(/|$)" OR IS_ABSOLUTE "${included}")
      string(APPEND faults "\n  ${file}: ${quoted} climbs out of its folder")
    elseif(layer AND included MATCHES "/" AND first IN_LIST folders
           AND NOT first IN_LIST allowed AND NOT included IN_LIST allowed)
      string(APPEND faults "\n  ${file}: ${quoted} reaches past ${layer}")
    endif()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "Includes past their layer (docs/architecture.md):${faults}")
endif()
