// Minifies a script for the page: node minify.js IN OUT, with node-terser
// on NODE_PATH. Top-level names are shortened too, all but Module, which a
// page may set before the script runs.
var terser = require('terser');
var fs = require('fs');

terser.minify(fs.readFileSync(process.argv[2], 'utf8'), {
  compress: {passes: 2},
  mangle: {toplevel: true, reserved: ['Module']},
  toplevel: true
}).then(function(result) {
  fs.writeFileSync(process.argv[3], result.code);
}, function(error) {
  console.error(error.message);
  process.exit(1);
});
