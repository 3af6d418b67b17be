# The hardening that Debian builds its packages with, for every native build
# that is not instrumented: position-independent executables, the stack
# protector on every function with an array or address taken, the checked
# forms of the C library's string and memory functions (they need the
# optimiser, so not in Debug), and a relocation table made read-only after
# every symbol is bound at start. The sanitizers and libFuzzer bring their
# own checks and the browser build has no ELF loader, so there it is off.
# The Debian package turns it off too and takes the same flags from
# dpkg-buildflags instead, which is where Debian wants them to come from.
if(DOXVIEW_SANITIZE OR DOXVIEW_FUZZ OR EMSCRIPTEN)
  set(hardening_default OFF)
else()
  set(hardening_default ON)
endif()
option(DOXVIEW_HARDENING "Build with PIE, the stack protector, FORTIFY and full RELRO"
  ${hardening_default})
if(DOXVIEW_HARDENING)
  include(CheckPIESupported)
  check_pie_supported()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  add_compile_options(-fstack-protector-strong -fstack-clash-protection)
  add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
