// Minifies a script for the page: node minify.js IN OUT, with node-terser
// on NODE_PATH. Top-level names are shortened too, all but Module, which a
// page may set before the script runs, and so are the page's own property
// names (page.js, start.js, document.js) and those of Emscripten's Asyncify
// runtime, which nothing outside uses and no browser object shares; quoted
// ones, such as the test hooks on window.doxview, stay as they are.
var terser = require('terser');
var fs = require('fs');

var ownNames = [
  'address', 'audio', 'blink', 'blinkTimer', 'bytes', 'caseQuestion', 'cellAt', 'chosenYes',
  'context', 'cssWidth', 'cursor', 'cursorRow', 'ended', 'frame', 'kept', 'keyLimit', 'lastKey', 'lastPresent',
  'lastRow', 'lastTouch', 'litChoice', 'menuChoice', 'motion', 'motionLimit', 'onBeforeInput',
  'onInput', 'onKeyBar', 'onKeyDown', 'onMouseLeave', 'onMouseMove', 'onPaste', 'onTouchEnd',
  'onTouchMove', 'onTouchStart', 'onWheel', 'pixelsPerNotch', 'polled', 'positionInterval',
  'positionLine', 'positionTimer', 'positionWritten', 'pressed', 'progress', 'pushKeys', 'pushMotion', 'pushText', 'query',
  'ratio', 'readTimer', 'reducedMotion', 'rowText', 'say', 'searchMode', 'showPosition', 'showText', 'shown',
  'shownCell', 'shownCount', 'startLine', 'tap', 'textRows', 'timer', 'told', 'touch', 'typed', 'wake',
  'wakeUp',
  'waiting',
  'watching', 'writePosition',
  // Emscripten's Asyncify runtime, whose names only it uses.
  'StackSize', 'allocateData', 'asyncPromiseHandlers', 'callStackId', 'callStackIdToName',
  'callStackNameToId', 'currData', 'doRewind', 'exportCallStack', 'getCallStackId',
  'getDataRewindFunc', 'handleSleep', 'handleSleepReturnValue', 'instrumentWasmExports',
  'maybeStopUnwind', 'setDataHeader', 'setDataRewindFunc', 'sleepCallbacks', 'State', 'Normal',
  'Unwinding', 'Rewinding', 'Disabled'
];

// node minify.js IN OUT shared: a script that shares the page's global scope
// with the program's (stream.js) keeps its top-level names, which are then
// its own only inside the function it wraps them in.
var shared = process.argv[4] === 'shared';

terser.minify(fs.readFileSync(process.argv[2], 'utf8'), {
  // Function expressions that use no `this` become arrow functions: the
  // page's and the runtime's are never called with `new`.
  ecma: 2020,
  compress: {passes: 3, ecma: 2020, unsafe_arrows: true, unsafe_methods: true},
  format: {ecma: 2020},
  mangle: {
    toplevel: !shared,
    reserved: ['Module'],
    properties: {regex: new RegExp('^(' + ownNames.join('|') + ')$'), keep_quoted: true}
  },
  toplevel: !shared
}).then(function(result) {
  fs.writeFileSync(process.argv[3], result.code);
}, function(error) {
  console.error(error.message);
  process.exit(1);
});
