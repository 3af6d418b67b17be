#pragma once

// The program's version: the project version of the build, followed by the
// git description of the source when it was built from a clone, as in
// "1.0.0" or "1.0.0 (git 1.0.0-4-gabc1234)". The text is written at build
// time, so a new commit shows here without configuring again.
const char* doxview_version();
