# The tools that make the build-time data (the packed document, the crunched
# screens) come from a build of this source for the machine doing the build:
# DOXVIEW_HOST_TOOLS is that build's folder.
set(DOXVIEW_HOST_TOOLS "" CACHE PATH "A native doxview build folder holding doxpack and crunch")
if(NOT DOXVIEW_HOST_TOOLS)
  message(FATAL_ERROR "A browser build needs DOXVIEW_HOST_TOOLS, a native build folder "
    "with doxpack and crunch built (make web does this)")
endif()
foreach(tool doxpack crunch)
  find_program(DOXVIEW_HOST_${tool} ${tool}
    PATHS ${DOXVIEW_HOST_TOOLS} PATH_SUFFIXES tools/${tool} NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT DOXVIEW_HOST_${tool})
    message(FATAL_ERROR "${tool} not found in ${DOXVIEW_HOST_TOOLS}")
  endif()
  add_executable(${tool} IMPORTED)
  set_target_properties(${tool} PROPERTIES IMPORTED_LOCATION ${DOXVIEW_HOST_${tool}})
endforeach()
