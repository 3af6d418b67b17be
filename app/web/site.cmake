# Writes the two pages of a browser build (cmake -P, after the program is
# linked):
#   FOLDER/site/: what a web server serves, and nothing else: every file but
#     index.html named after its contents (so that no cache mixes two
#     builds), index.html naming them, no inline script or style (a strict
#     Content-Security-Policy holds), and the font's licence notice;
#   FOLDER/index.html beside doxview.js, doxview.wasm and font-licence.md:
#     the same page under fixed names with its style inline, the bundle
#     doxpack --web starts from.
# Takes SOURCE (app/web), FOLDER (the build folder) and LICENCE.
file(READ ${SOURCE}/index.html page)
file(READ ${SOURCE}/doxview.css style)

set(site ${FOLDER}/site)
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

hashed_copy(${FOLDER}/doxview.js doxview js script)
hashed_copy(${FOLDER}/doxview.wasm doxview wasm module)
hashed_copy(${SOURCE}/doxview.css doxview css sheet)
hashed_copy(${SOURCE}/favicon.svg favicon svg icon)
configure_file(${LICENCE} ${site}/font-licence.md COPYONLY)
configure_file(${LICENCE} ${FOLDER}/font-licence.md COPYONLY)

set(DOXVIEW_ICON "<link rel=\"icon\" href=\"${icon}\" type=\"image/svg+xml\">")
set(DOXVIEW_STYLE "<link rel=\"stylesheet\" href=\"${sheet}\">")
set(DOXVIEW_SCRIPT ${script})
set(DOXVIEW_MODULE ${module})
string(CONFIGURE "${page}" served @ONLY)
file(WRITE ${site}/index.html "${served}")

set(DOXVIEW_ICON "<link rel=\"icon\" href=\"data:,\">")
set(DOXVIEW_STYLE "<style>\n${style}</style>")
set(DOXVIEW_SCRIPT doxview.js)
set(DOXVIEW_MODULE doxview.wasm)
string(CONFIGURE "${page}" bundle @ONLY)
file(WRITE ${FOLDER}/index.html "${bundle}")
