// Runs before the program's script: where the WebAssembly module is (the page
// names it, under a name that changes with its contents), and what the page
// says when the reader cannot start.
var doxviewScript = document.currentScript;

Module['locateFile'] = function(path, prefix) {
  var named = doxviewScript && doxviewScript.getAttribute('data-module');
  return path.slice(-5) === '.wasm' && named ? prefix + named : prefix + path;
};

// A page opened from a file:// address cannot load its WebAssembly, and a
// browser without WebAssembly cannot run it: say so instead of leaving a
// black page.
function doxviewCannotStart() {
  if (window.doxview) {
    return;
  }
  document.getElementById('output').textContent = location.protocol === 'file:'
      ? 'Serve this folder over http (python3 -m http.server) to read it.'
      : 'The reader could not start in this browser.';
  document.getElementById('again').hidden = true;
  document.getElementById('end').hidden = false;
}

Module['onAbort'] = doxviewCannotStart;
// A failed load of the WebAssembly from a file:// address ends in no abort
// at all: the reader has had time enough to start if it can.
if (location.protocol === 'file:') {
  setTimeout(doxviewCannotStart, 2000);
}

document.getElementById('again').addEventListener('click', function(event) {
  event.preventDefault();
  location.reload();
});
