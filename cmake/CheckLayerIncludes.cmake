# A folder must not include the folders that stand on it: a layer below, or a
# subsystem another one stands on, never reaches back up. Fails, naming each
# offending line, when a file under FOLDER includes a header of one of the
# FORBIDDEN folders (given with commas), spelt from the source root
# ("workplace/X.h", <workplace/X.h>) or climbing to it ("../workplace/X.h").
#   cmake -DFOLDER=<folder> -DFORBIDDEN=<folder>,<folder>... -P CheckLayerIncludes.cmake
if(NOT FOLDER OR NOT IS_DIRECTORY "${FOLDER}")
  message(FATAL_ERROR "FOLDER must name a folder: '${FOLDER}'")
endif()
if(NOT FORBIDDEN)
  message(FATAL_ERROR "FORBIDDEN must name the folders ${FOLDER} may not include")
endif()
get_filename_component(FOLDER "${FOLDER}" ABSOLUTE)
string(REPLACE "," "|" forbidden "${FORBIDDEN}")
set(climbing "^[ \t]*#[ \t]*include[ \t]*[<\"](\\.\\.?/)*(${forbidden})/")

include(${CMAKE_CURRENT_LIST_DIR}/IncludeScan.cmake)
talvesk_scan_includes("${FOLDER}" "${climbing}" offences checked)
if(offences)
  message(FATAL_ERROR "Includes of a folder that stands on this one:\n${offences}"
                      "${FOLDER} must include nothing of ${FORBIDDEN}.")
endif()
message(STATUS "${checked} files under ${FOLDER} include nothing of ${FORBIDDEN}")
