# A library must not link the libraries that stand on it, not even through the
# libraries it links. LINKS is a file of lines "<library>: <its direct link
# items>"; fails, naming the chain, when LIBRARY reaches one of the FORBIDDEN
# libraries (given with commas), or when LINKS knows no LIBRARY.
#   cmake -DLINKS=<file> -DLIBRARY=<library> -DFORBIDDEN=<library>,... -P CheckLayerLinks.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT LINKS OR NOT EXISTS "${LINKS}")
  message(FATAL_ERROR "LINKS must name the file of link lines: '${LINKS}'")
endif()
if(NOT LIBRARY OR NOT FORBIDDEN)
  message(FATAL_ERROR "LIBRARY and FORBIDDEN must be given")
endif()
string(REPLACE "," ";" forbidden "${FORBIDDEN}")

file(STRINGS "${LINKS}" lines)
set(known "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([A-Za-z0-9_]+):(.*)$")
    set(name "${CMAKE_MATCH_1}")
    string(STRIP "${CMAKE_MATCH_2}" items)
    list(APPEND known ${name})
    set(links_${name} "")
    # The items as CMake gives them (a list, possibly within $<LINK_ONLY:...>):
    # only the names of the project's libraries count.
    string(REGEX MATCHALL "talvesk_[A-Za-z0-9_]+" names "${items}")
    list(REMOVE_DUPLICATES names)
    set(links_${name} "${names}")
  endif()
endforeach()
if(NOT LIBRARY IN_LIST known)
  message(FATAL_ERROR "no library ${LIBRARY} in ${LINKS}")
endif()

# Breadth first from LIBRARY, keeping the chain by which each library is reached.
set(queue ${LIBRARY})
set(seen ${LIBRARY})
set(chain_${LIBRARY} ${LIBRARY})
set(offences "")
while(queue)
  list(POP_FRONT queue current)
  foreach(next IN LISTS links_${current})
    if(next IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${next})
    set(chain_${next} ${chain_${current}} ${next})
    if(next IN_LIST forbidden)
      list(JOIN chain_${next} " -> " text)
      string(APPEND offences "  ${text}\n")
    endif()
    list(APPEND queue ${next})
  endforeach()
endwhile()

if(offences)
  message(FATAL_ERROR "Links to a library that stands on this one:\n${offences}"
                      "${LIBRARY} must link nothing of ${FORBIDDEN}.")
endif()
list(LENGTH seen count)
message(STATUS "${LIBRARY} reaches ${count} libraries, none of ${FORBIDDEN}")
