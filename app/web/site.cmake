# Writes the page of a browser build into FOLDER/SITE/ (cmake -P, after the
# program is linked): what a web server serves, and nothing else. Every file
# but index.html is named after its contents (so that no cache mixes two
# builds), index.html names them and holds no inline script or style (a
# strict Content-Security-Policy holds), and the font's licence notice goes
# with them. doxpack --web starts from this folder too.
# Takes SOURCE (app/web), PROGRAM (where doxview.js and doxview.wasm were
# linked), FOLDER (the build folder), SITE (the folder's name in it: site,
# or test-site for the browser test's build) and LICENCE.
file(READ ${SOURCE}/index.html page)

if(NOT SITE)
  set(SITE site)
endif()
set(site ${FOLDER}/${SITE})
# The files made on the way (minified scripts, the style sheet, the
# manifest) go to a folder of the site's own: the page and the test's build
# of it are written at the same time.
set(scratch ${FOLDER}/${SITE}.parts)
file(MAKE_DIRECTORY ${scratch})
file(REMOVE_RECURSE ${site})
file(MAKE_DIRECTORY ${site})

# The first 16 hex digits of a file's SHA-256 in its name: NAME.HASH.EXT.
function(hashed_copy path name extension result)
  file(SHA256 ${path} digest)
  string(SUBSTRING ${digest} 0 16 digest)
  set(hashed ${name}.${digest}.${extension})
  configure_file(${path} ${site}/${hashed} COPYONLY)
  set(${result} ${hashed} PARENT_SCOPE)
endfunction()

# The scripts minified (names shortened, comments and blanks gone) where
# node-terser is at hand; they behave the same either way.
function(minified path name result)
  set(out ${scratch}/${name})
  if(TERSER)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env NODE_PATH=${TERSER}
        ${NODE} ${SOURCE}/minify.js ${path} ${out} ${ARGN} RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "Minifying ${path} failed")
    endif()
  else()
    configure_file(${path} ${out} COPYONLY)
  endif()
  set(${result} ${out} PARENT_SCOPE)
endfunction()

minified(${PROGRAM}/doxview.js doxview.min.js program_script)
minified(${SOURCE}/worker.js worker.min.js worker_script)
# The script that fetches a long page's document, which only such a page
# loads, beside the program's script in the page's global scope.
minified(${SOURCE}/stream.js stream.min.js stream_script shared)
hashed_copy(${program_script} doxview js script)
hashed_copy(${PROGRAM}/doxview.wasm doxview wasm module)
# The style sheet without its comments and blank runs.
file(READ ${SOURCE}/doxview.css style)
string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" "" style "${style}")
string(REGEX REPLACE "[ \n]+" " " style "${style}")
string(REGEX REPLACE " ?([{};,>]) ?" "\\1" style "${style}")
# A space after a property's colon or before !important says nothing (one
# before a colon may: "#text ::selection" is the selection of what #text holds).
string(REPLACE ": " ":" style "${style}")
string(REPLACE " !important" "!important" style "${style}")
string(REPLACE ";}" "}" style "${style}")
file(WRITE ${scratch}/doxview.min.css "${style}")
hashed_copy(${scratch}/doxview.min.css doxview css sheet)
hashed_copy(${SOURCE}/favicon.svg favicon svg icon)
hashed_copy(${worker_script} worker js worker)
hashed_copy(${stream_script} stream js stream)
# The manifest names the icon; doxpack --web writes it anew with its page's
# title.
set(DOXVIEW_ICON ${icon})
configure_file(${SOURCE}/doxview.webmanifest ${scratch}/doxview.webmanifest @ONLY)
hashed_copy(${scratch}/doxview.webmanifest manifest webmanifest manifest)
configure_file(${LICENCE} ${site}/font-licence.md COPYONLY)

set(DOXVIEW_MANIFEST ${manifest})
set(DOXVIEW_WORKER ${worker})
set(DOXVIEW_STREAM ${stream})
set(DOXVIEW_STYLE ${sheet})
set(DOXVIEW_SCRIPT ${script})
set(DOXVIEW_MODULE ${module})
string(CONFIGURE "${page}" served @ONLY)
# Without the indentation, which only the source needs.
string(REGEX REPLACE "\n +" "\n" served "${served}")
file(WRITE ${site}/index.html "${served}")

