# The tools that make the build-time data (the packed document, the crunched
# screens, the glyph table) come from a build of this source for the machine
# doing the build: DOXVIEW_HOST_TOOLS is that build's folder.
set(DOXVIEW_HOST_TOOLS "" CACHE PATH "A native doxview build folder holding doxpack, doxcrunch and doxglyphs")
if(NOT DOXVIEW_HOST_TOOLS)
  message(FATAL_ERROR "A browser build needs DOXVIEW_HOST_TOOLS, a native build folder "
    "with doxpack, doxcrunch and doxglyphs built (make web does this)")
endif()
foreach(tool doxpack doxcrunch)
  find_program(DOXVIEW_HOST_${tool} ${tool}
    PATHS ${DOXVIEW_HOST_TOOLS} PATH_SUFFIXES tools/${tool} NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT DOXVIEW_HOST_${tool})
    message(FATAL_ERROR "${tool} not found in ${DOXVIEW_HOST_TOOLS}")
  endif()
  add_executable(${tool} IMPORTED)
  set_target_properties(${tool} PROPERTIES IMPORTED_LOCATION ${DOXVIEW_HOST_${tool}})
endforeach()

# The code page tables are made by the host's doxcodepages, from the host's
# iconv.
find_program(DOXVIEW_CODE_PAGES_TOOL doxcodepages
  PATHS ${DOXVIEW_HOST_TOOLS} PATH_SUFFIXES format NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT DOXVIEW_CODE_PAGES_TOOL)
  message(FATAL_ERROR "doxcodepages not found in ${DOXVIEW_HOST_TOOLS}")
endif()

# The glyph table is made by the host's doxglyphs from the font the host
# build found.
find_program(DOXVIEW_GLYPHS_TOOL doxglyphs
  PATHS ${DOXVIEW_HOST_TOOLS} PATH_SUFFIXES pixels NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT DOXVIEW_GLYPHS_TOOL)
  message(FATAL_ERROR "doxglyphs not found in ${DOXVIEW_HOST_TOOLS}")
endif()
load_cache(${DOXVIEW_HOST_TOOLS} READ_WITH_PREFIX host_ DOXVIEW_FONT DOXVIEW_FONT_FOUND)
if(NOT DOXVIEW_FONT)
  if(host_DOXVIEW_FONT)
    set(DOXVIEW_FONT ${host_DOXVIEW_FONT} CACHE FILEPATH "" FORCE)
  elseif(host_DOXVIEW_FONT_FOUND)
    set(DOXVIEW_FONT ${host_DOXVIEW_FONT_FOUND} CACHE FILEPATH "" FORCE)
  endif()
endif()
