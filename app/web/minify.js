// Minifies a script for the page: node minify.js IN OUT, with node-terser
// on NODE_PATH. Top-level names are shortened too, all but Module, which a
// page may set before the script runs, and so are the page's own property
// names (page.js, start.js, document.js), which nothing outside uses and no
// browser object shares; quoted ones, such as the test hooks on
// window.doxview, stay as they are.
var terser = require('terser');
var fs = require('fs');

var ownNames = [
  'address', 'audio', 'blink', 'blinkTimer', 'bytes', 'caseQuestion', 'cellAt', 'chosenYes',
  'context', 'cursor', 'cursorRow', 'ended', 'frame', 'kept', 'keyLimit', 'lastKey', 'lastPresent',
  'lastRow', 'lastTouch', 'litChoice', 'menuChoice', 'motion', 'motionLimit', 'onBeforeInput',
  'onInput', 'onKeyBar', 'onKeyDown', 'onMouseLeave', 'onMouseMove', 'onPaste', 'onTouchEnd',
  'onTouchMove', 'onTouchStart', 'onWheel', 'pixelsPerNotch', 'polled', 'positionInterval',
  'positionLine', 'positionTimer', 'positionWritten', 'pushKeys', 'pushMotion', 'pushText', 'query',
  'ratio', 'reducedMotion', 'rowText', 'say', 'searchMode', 'showPosition', 'showText', 'shown',
  'shownCell', 'shownCount', 'startLine', 'tap', 'textRows', 'timer', 'wake', 'wakeUp', 'waiting',
  'watching', 'writePosition'
];

terser.minify(fs.readFileSync(process.argv[2], 'utf8'), {
  compress: {passes: 2},
  mangle: {
    toplevel: true,
    reserved: ['Module'],
    properties: {regex: new RegExp('^(' + ownNames.join('|') + ')$'), keep_quoted: true}
  },
  toplevel: true
}).then(function(result) {
  fs.writeFileSync(process.argv[3], result.code);
}, function(error) {
  console.error(error.message);
  process.exit(1);
});
