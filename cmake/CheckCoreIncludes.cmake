# The core is the ground every library stands on, so it must not include what
# stands on it: Qt, the study database, the settings, the platform services or
# the shell. Fails, naming each offending line, when a file under FOLDER does.
#   cmake -DFOLDER=<folder> -P CheckCoreIncludes.cmake
if(NOT FOLDER OR NOT IS_DIRECTORY "${FOLDER}")
  message(FATAL_ERROR "FOLDER must name a folder: '${FOLDER}'")
endif()
get_filename_component(FOLDER "${FOLDER}" ABSOLUTE)

# Qt's own headers (<QString>, <QtCore/...>, <qglobal.h>) and the folders of
# the layers above the core.
set(upper_layer "^[ \t]*#[ \t]*include[ \t]*[<\"](Q[A-Za-z]|qt|q[a-z]+\\.h[>\"]|database/|settings/|platform/|shell/)")

include(${CMAKE_CURRENT_LIST_DIR}/IncludeScan.cmake)
talvesk_scan_includes("${FOLDER}" "${upper_layer}" offences checked)
if(offences)
  message(FATAL_ERROR "The core includes a layer above it:\n${offences}")
endif()
message(STATUS "${checked} files under ${FOLDER} include nothing above the core")
