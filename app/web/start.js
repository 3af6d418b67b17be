// Runs before the program's script: where the WebAssembly module is (the page
// names it, under a name that changes with its contents), and what the page
// says when the reader cannot start.
var doxviewScript = document.currentScript;
document.getElementById('stuck').remove();

// The program (which index.html preloads beside this script) is compiled
// from here, as its bytes come and off the page's thread, while the rest of
// this script runs. A server that sends it as something other than
// application/wasm gets it compiled from its bytes instead.
function doxviewFetchProgram() {
  return fetch(doxviewScript.getAttribute('data-module'), {credentials: 'same-origin'});
}
var doxviewProgram = window.WebAssembly && WebAssembly.compileStreaming(doxviewFetchProgram()).catch(function() {
  return doxviewFetchProgram().then(function(response) {
    return response.arrayBuffer();
  }).then(WebAssembly.compile);
});
Module['instantiateWasm'] = function(imports, done) {
  doxviewProgram.then(function(program) {
    return WebAssembly.instantiate(program, imports);
  }).then(done, doxviewCannotStart);
  return {};
};

// A page opened from a file:// address cannot load its WebAssembly, and a
// browser without WebAssembly cannot run it: say so instead of leaving a
// black page.
function doxviewCannotStart() {
  if (window.doxview) {
    return;
  }
  doxviewLayOut();
  document.getElementById('output').textContent = location.protocol === 'file:'
      ? 'Serve this folder over http to read it.'
      : 'The reader cannot run in this browser.';
  document.getElementById('again').hidden = true;
  document.getElementById('end').hidden = false;
}

// Over https or from this machine (localhost) the page keeps its files with
// a service worker (worker.js), so that it opens without the network too;
// elsewhere browsers run none and the page works without it.
var doxviewWorker = doxviewScript && doxviewScript.getAttribute('data-worker');
if (doxviewWorker && window.isSecureContext && navigator.serviceWorker && location.protocol !== 'file:') {
  window.addEventListener('load', function() {
    navigator.serviceWorker.register(doxviewWorker).catch(function() {});
  });
} else {
  doxviewWorker = null;
}

Module['onAbort'] = doxviewCannotStart;
// A failed load of the WebAssembly from a file:// address ends in no abort
// at all: the reader has had time enough to start if it can.
if (location.protocol === 'file:') {
  setTimeout(doxviewCannotStart, 2000);
}

// The browser's own print (Ctrl+P) prints the document's text, which the
// program gives as the print dialog opens; the print style shows only that.
addEventListener('beforeprint', function() {
  document.getElementById('printed').textContent = UTF8ToString(_doxview_printed_text());
});

document.getElementById('again').addEventListener('click', function(event) {
  event.preventDefault();
  location.reload();
});

// The screen's size, set before the page first shows (so nothing moves once
// it has loaded) and again when the window changes. A window made new (or
// first shown) gets whole multiples of 640x400 device pixels where one of at
// least 640x400 CSS pixels fits, every VGA pixel the same square (crisp); a
// touch screen gets the largest size that fits, and a smaller window the
// screen scaled down to fit, never cut off; both smoothed. A change of zoom
// (a new devicePixelRatio) keeps the screen's CSS size while it fits, so
// that zooming enlarges it as it does the rest of a page. With its key bar
// shown in a landscape window, the bar goes beside the screen and the
// screen takes the height.
var doxviewLayout = {cssWidth: 0, ratio: 0, query: null};

function doxviewFit() {
  var layout = doxviewLayout;
  var machine = document.getElementById('machine');
  var frame = document.getElementById('frame');
  var controls = document.getElementById('controls');
  var bar = document.getElementById('keys');
  var ratio = window.devicePixelRatio || 1;
  // The layout viewport, not innerWidth: a phone widens innerWidth to
  // whatever overflows it, so a screen sized by it would never shrink.
  var viewport = document.documentElement;
  var across = viewport.clientWidth;
  var down = viewport.clientHeight;
  var beside = !bar.hidden && across - 150 >= down * 1.2;
  machine.classList.toggle('beside', beside);
  var roomAcross = across - (beside ? controls.offsetWidth : 0);
  var roomDown = down - (beside ? 0 : controls.offsetHeight);
  var largest = 640 * Math.max(0, Math.min(roomAcross / 640, roomDown / 400));
  var width;
  if (layout.cssWidth && ratio !== layout.ratio) {
    width = Math.min(layout.cssWidth, largest);
  } else {
    if (window.matchMedia('(pointer: coarse)').matches) {
      width = largest;
    } else {
      width = 640 * Math.floor(largest / 640 * ratio) / ratio;
      if (width < 640) {
        width = Math.min(640, largest);
      }
    }
    layout.cssWidth = width;
  }
  layout.ratio = ratio;
  var pixels = width * ratio / 640;
  frame.classList.toggle('smooth', pixels < 1 || Math.abs(pixels - Math.round(pixels)) > 0.001);
  frame.style.width = width + 'px';
  frame.style.height = (width * 400 / 640) + 'px';
  // The text layer's letters one cell wide and one cell high, whatever the
  // monospace font's own proportions.
  var layer = document.getElementById('text');
  var measure = document.createElement('canvas').getContext('2d');
  measure.font = '100px monospace';
  var advance = measure.measureText('MMMMMMMMMM').width / 1000 || 0.6;
  layer.style.fontSize = (width / 80 / advance) + 'px';
  layer.style.lineHeight = (width * 16 / 640) + 'px';
  // A change of devicePixelRatio (zoom, another monitor) fits again.
  if (layout.query) {
    layout.query.removeEventListener('change', doxviewFit);
  }
  layout.query = window.matchMedia('(resolution: ' + ratio + 'dppx)');
  layout.query.addEventListener('change', doxviewFit);
  machine.classList.add('fitted');
}

function doxviewShowKeyBar(shown) {
  var toggle = document.getElementById('show-keys');
  document.getElementById('keys').hidden = !shown;
  toggle.setAttribute('aria-expanded', shown ? 'true' : 'false');
  toggle.textContent = shown ? 'Hide keys' : 'Show keys';
  doxviewFit();
}

// The first layout, with the key bar from the start on a touch screen. It
// comes once the program has drawn its first screen (page.js), or cannot
// start (above): the page's first style and layout (its fonts found and
// its text shaped) cost several milliseconds of the page's thread, which
// would otherwise keep the program's bytes from reaching it. Until then the
// screen and its keys are hidden, and the layout comes before the browser
// next paints, so that nothing is seen to move.
function doxviewLayOut() {
  if (!doxviewLayout.ratio) {
    // In the page's layout first, so that the key bar's size is measured.
    document.getElementById('machine').classList.add('fitted');
    doxviewShowKeyBar(window.matchMedia('(pointer: coarse)').matches || navigator.maxTouchPoints > 0);
    window.addEventListener('resize', doxviewFit);
  }
}

