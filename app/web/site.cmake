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

hashed_copy(${PROGRAM}/doxview.js doxview js script)
hashed_copy(${PROGRAM}/doxview.wasm doxview wasm module)
hashed_copy(${SOURCE}/doxview.css doxview css sheet)
hashed_copy(${SOURCE}/favicon.svg favicon svg icon)
configure_file(${LICENCE} ${site}/font-licence.md COPYONLY)

set(DOXVIEW_ICON ${icon})
set(DOXVIEW_STYLE ${sheet})
set(DOXVIEW_SCRIPT ${script})
set(DOXVIEW_MODULE ${module})
string(CONFIGURE "${page}" served @ONLY)
file(WRITE ${site}/index.html "${served}")

