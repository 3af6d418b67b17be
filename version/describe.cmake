# Writes OUTPUT, the C++ source of doxview_version(), from VERSION and the
# git description of SOURCE_DIR when it is the top of a clone (GIT names the
# git program, and may be empty). Runs at every build, and rewrites the file
# only when its text changes, so that nothing is recompiled for an unchanged
# description.
set(text "${VERSION}")
if(GIT)
  # A source folder that merely sits inside some other clone (an unpacked
  # release under a home folder kept in git) must not take that clone's name.
  execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" rev-parse --show-toplevel
    OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status ERROR_QUIET)
  if(status EQUAL 0)
    file(REAL_PATH "${top}" top)
    file(REAL_PATH "${SOURCE_DIR}" source)
  endif()
  if(status EQUAL 0 AND top STREQUAL source)
    execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" describe --tags --always --dirty
      OUTPUT_VARIABLE description OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status
      ERROR_QUIET)
    if(status EQUAL 0 AND description)
      set(text "${text} (git ${description})")
    endif()
  endif()
endif()
string(REPLACE "\\" "\\\\" text "${text}")
string(REPLACE "\"" "\\\"" text "${text}")
set(source "// Written at build time by version/describe.cmake.
#include \"version/version.h\"

const char* doxview_version() { return \"${text}\"; }
")
set(old "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL source)
  file(WRITE "${OUTPUT}" "${source}")
endif()
