// The page's side of the browser console: the canvas, the keyboard, wheel
// and pointer events turned into queues the program reads, the bell, the
// download of the written file, the print frame and the end of the program.
// The program runs on the page's thread; while it waits, it is suspended
// (Asyncify) inside doxview_page_wait, and each event wakes it.

mergeInto(LibraryManager.library, {
  $doxviewPage: {
    keys: [],
    motion: [],
    wake: null,
    timer: null,
    shown: 0,
    shownCount: 0,
    context: null,
    cursor: null,
    audio: null,
    lastRow: null,
    wheelLeft: 0,
    presents: 0,
    lastPresent: 0,
    lastKey: 0,
    waiting: false,
    status: null,
    // Wheel deltas in pixels per notch; line and page deltas count as one
    // notch each line or page.
    pixelsPerNotch: 100,
    // Queued readings and keys beyond these are dropped: a runaway wheel or
    // a held key never builds up minutes of scrolling.
    motionLimit: 200,
    keyLimit: 4096,

    canvas: function() {
      return Module['canvas'] || document.getElementById('screen');
    },

    // Whole multiples of 640x400 device pixels only, so every VGA pixel is
    // the same square of screen pixels; the page's CSS keeps them crisp.
    fit: function() {
      var canvas = doxviewPage.canvas();
      var ratio = window.devicePixelRatio || 1;
      var scale = Math.max(1, Math.floor(Math.min(window.innerWidth * ratio / 640,
                                                  window.innerHeight * ratio / 400)));
      canvas.style.width = (640 * scale / ratio) + 'px';
      canvas.style.height = (400 * scale / ratio) + 'px';
    },

    wakeUp: function() {
      if (doxviewPage.timer !== null) {
        clearTimeout(doxviewPage.timer);
        doxviewPage.timer = null;
      }
      var wake = doxviewPage.wake;
      doxviewPage.wake = null;
      if (wake) {
        doxviewPage.waiting = false;
        wake();
      }
    },

    pushKeys: function(count, from) {
      for (var i = 0; i < count && doxviewPage.keys.length < doxviewPage.keyLimit; i++) {
        doxviewPage.keys.push(HEAPU8[from + i]);
      }
      doxviewPage.wakeUp();
    },

    pushMotion: function(direction, count) {
      for (var i = 0; i < count && doxviewPage.motion.length < doxviewPage.motionLimit; i++) {
        doxviewPage.motion.push(direction);
      }
      if (count > 0) {
        doxviewPage.wakeUp();
      }
    },

    onKeyDown: function(event) {
      doxviewPage.lastKey = event.timeStamp;
      var modifiers = (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) |
                      (event.altKey ? 4 : 0) | (event.metaKey ? 8 : 0);
      var buffer = _doxview_key_buffer();
      stringToUTF8(event.key, buffer, _doxview_key_size());
      var count = _doxview_translate_key(modifiers);
      if (count > 0) {
        event.preventDefault();
        doxviewPage.pushKeys(count, buffer);
      }
    },

    // A paste types at most its first few hundred characters, so a paste of
    // any size goes to the program a piece at a time, only until those have
    // come: the rest never reaches the program's fixed memory.
    onPaste: function(event) {
      var text = (event.clipboardData || window.clipboardData).getData('text');
      event.preventDefault();
      var room = _doxview_longest_paste();
      var piece = 65536;
      for (var at = 0; at < text.length && room > 0; at += piece) {
        var part = text.slice(at, at + piece);
        var length = lengthBytesUTF8(part);
        var buffer = _malloc(length + 1);
        stringToUTF8(part, buffer, length + 1);
        var count = _doxview_translate_paste(buffer, length, room);
        doxviewPage.pushKeys(count, buffer);
        _free(buffer);
        room -= count;
      }
    },

    onWheel: function(event) {
      event.preventDefault();
      var delta = event.deltaY;
      if (event.deltaMode === 0) {
        delta = delta / doxviewPage.pixelsPerNotch;
      }
      if (delta === 0) {
        return;
      }
      // Every event is at least one notch, so a fine-grained wheel still
      // moves a line per event.
      var notches = Math.max(1, Math.round(Math.abs(delta)));
      doxviewPage.pushMotion(delta > 0 ? 1 : -1, notches);
    },

    onMouseMove: function(event) {
      var canvas = doxviewPage.canvas();
      var box = canvas.getBoundingClientRect();
      var row = Math.floor((event.clientY - box.top) * 25 / box.height);
      if (doxviewPage.lastRow !== null && row !== doxviewPage.lastRow) {
        var rows = row - doxviewPage.lastRow;
        doxviewPage.pushMotion(rows > 0 ? 1 : -1, Math.abs(rows));
      }
      doxviewPage.lastRow = row;
    },

    onMouseLeave: function() {
      doxviewPage.lastRow = null;
    }
  },

  doxview_page_open__deps: ['$doxviewPage'],
  doxview_page_open: function(shown, count) {
    var page = doxviewPage;
    page.shown = shown;
    page.shownCount = count;
    var canvas = page.canvas();
    canvas.width = 640;
    canvas.height = 400;
    page.context = canvas.getContext('2d');
    var style = document.createElement('style');
    style.textContent = '@keyframes doxview-cursor { 50% { opacity: 0; } }';
    document.head.appendChild(style);
    page.cursor = document.createElement('div');
    page.cursor.id = 'cursor';
    page.cursor.style.cssText = 'position: absolute; display: none; pointer-events: none;' +
        ' width: 1.25%; height: 0.5%; will-change: opacity;' +
        ' animation: doxview-cursor 228.57ms step-end infinite;';
    canvas.parentNode.appendChild(page.cursor);
    page.fit();
    window.addEventListener('resize', page.fit);
    window.addEventListener('keydown', page.onKeyDown);
    window.addEventListener('paste', page.onPaste);
    canvas.addEventListener('wheel', page.onWheel, {passive: false});
    canvas.addEventListener('mousemove', page.onMouseMove);
    canvas.addEventListener('mouseleave', page.onMouseLeave);
    canvas.focus();
    // What a test sees: the 4,000 bytes the canvas shows, and whether the
    // program is waiting with nothing left to do.
    window['doxview'] = {
      'screen': function() {
        return Array.prototype.slice.call(HEAPU8.subarray(page.shown, page.shown + page.shownCount));
      },
      'idle': function() {
        return page.waiting && page.keys.length === 0 && page.motion.length === 0;
      },
      'presents': function() { return page.presents; },
      // When the canvas was last drawn and the last key went down, in the
      // page's clock (milliseconds since navigation began).
      'timing': function() { return {'present': page.lastPresent, 'key': page.lastKey}; },
      'status': function() { return page.status; }
    };
  },

  doxview_page_present__deps: ['$doxviewPage'],
  doxview_page_present: function(rgba, x, y, width, height) {
    var pixels = new Uint8ClampedArray(HEAPU8.buffer, rgba, 640 * 400 * 4);
    doxviewPage.context.putImageData(new ImageData(pixels, 640, 400), 0, 0, x, y, width, height);
    doxviewPage.presents++;
    doxviewPage.lastPresent = performance.now();
  },

  // The cursor is an element over the canvas: the browser blinks it (8
  // frames on, 8 off at the VGA's 70 Hz) without waking the program. It
  // covers the bottom two of the cell's 16 pixel rows.
  doxview_page_cursor__deps: ['$doxviewPage'],
  doxview_page_cursor: function(column, row, red, green, blue) {
    var cursor = doxviewPage.cursor;
    if (column === 0) {
      cursor.style.display = 'none';
      return;
    }
    cursor.style.left = ((column - 1) * 100 / 80) + '%';
    cursor.style.top = (((row - 1) * 16 + 14) * 100 / 400) + '%';
    cursor.style.background = 'rgb(' + red + ',' + green + ',' + blue + ')';
    cursor.style.display = 'block';
  },

  doxview_page_wait__deps: ['$doxviewPage'],
  doxview_page_wait: function(timeout) {
    // Events arrive only while the program sleeps here, so anything queued
    // before was seen by the program already: only a new event, or the
    // time running out, ends the sleep.
    return Asyncify.handleSleep(function(wakeUp) {
      var page = doxviewPage;
      page.wake = wakeUp;
      page.waiting = true;
      if (timeout >= 0) {
        page.timer = setTimeout(page.wakeUp, timeout);
      }
    });
  },

  doxview_page_take_keys__deps: ['$doxviewPage'],
  doxview_page_take_keys: function(buffer, size) {
    var keys = doxviewPage.keys;
    var count = Math.min(size, keys.length);
    for (var i = 0; i < count; i++) {
      HEAPU8[buffer + i] = keys[i];
    }
    keys.splice(0, count);
    return count;
  },

  doxview_page_motion_waiting__deps: ['$doxviewPage'],
  doxview_page_motion_waiting: function() {
    return doxviewPage.motion.length > 0 ? 1 : 0;
  },

  doxview_page_take_motion__deps: ['$doxviewPage'],
  doxview_page_take_motion: function() {
    return doxviewPage.motion.length > 0 ? doxviewPage.motion.shift() : 0;
  },

  doxview_page_reset_motion__deps: ['$doxviewPage'],
  doxview_page_reset_motion: function() {
    doxviewPage.motion = [];
  },

  // A short square beep at the PC speaker's usual pitch. Where the browser
  // keeps audio blocked until the reader interacts, nothing sounds.
  doxview_page_bell__deps: ['$doxviewPage'],
  doxview_page_bell: function() {
    try {
      var Context = window.AudioContext || window.webkitAudioContext;
      if (!Context) {
        return;
      }
      if (!doxviewPage.audio) {
        doxviewPage.audio = new Context();
      }
      var audio = doxviewPage.audio;
      if (audio.state !== 'running') {
        audio.resume();
        return;
      }
      var tone = audio.createOscillator();
      var gain = audio.createGain();
      tone.type = 'square';
      tone.frequency.value = 800;
      gain.gain.value = 0.1;
      tone.connect(gain);
      gain.connect(audio.destination);
      tone.start();
      tone.stop(audio.currentTime + 0.12);
    } catch (error) {
    }
  },

  doxview_page_can_print: function() {
    return typeof window.print === 'function' ? 1 : 0;
  },

  // The printout as plain text in a hidden frame, whose print dialog opens
  // once the program has gone on. 0 when the page could not make the frame.
  doxview_page_print: function(utf8, count) {
    var text = UTF8ToString(utf8, count);
    var frame;
    try {
      var old = document.getElementById('printout');
      if (old) {
        old.remove();
      }
      // A frame of no size rather than an undisplayed one: some browsers
      // print an undisplayed frame blank.
      frame = document.createElement('iframe');
      frame.id = 'printout';
      frame.setAttribute('aria-hidden', 'true');
      frame.style.cssText = 'position: fixed; right: 0; bottom: 0; width: 0; height: 0; border: 0;';
      document.body.appendChild(frame);
      var sheet = frame.contentDocument;
      var style = sheet.createElement('style');
      style.textContent = 'body { margin: 0; } pre { margin: 0; font: 10pt monospace; }';
      sheet.head.appendChild(style);
      var pre = sheet.createElement('pre');
      pre.textContent = text;
      sheet.body.appendChild(pre);
    } catch (error) {
      return 0;
    }
    setTimeout(function() {
      try {
        frame.contentWindow.print();
      } catch (error) {
      }
    }, 0);
    return 1;
  },

  doxview_page_download: function(name, bytes, count) {
    var blob = new Blob([HEAPU8.slice(bytes, bytes + count)], {type: 'application/octet-stream'});
    var link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = UTF8ToString(name);
    link.style.display = 'none';
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(function() { URL.revokeObjectURL(link.href); }, 60000);
  },

  // A page has no files (the build leaves Emscripten's file system out):
  // every name the program looks up is missing, so the export finds no old
  // ASCII.DOX to keep and writes through console/browser/files.cpp.
  __syscall_stat64: function(path, buf) {
    return -{{{ cDefine('ENOENT') }}};
  },
  __syscall_lstat64: function(path, buf) {
    return -{{{ cDefine('ENOENT') }}};
  },
  __syscall_fstatat64: function(dirfd, path, buf, flags) {
    return -{{{ cDefine('ENOENT') }}};
  },
  __syscall_faccessat: function(dirfd, path, amode, flags) {
    return -{{{ cDefine('ENOENT') }}};
  },
  __syscall_readlink: function(path, buf, bufsize) {
    return -{{{ cDefine('ENOENT') }}};
  },
  __syscall_getcwd: function(buf, size) {
    return -{{{ cDefine('ENOENT') }}};
  },
  // ...and no file is ever open.
  __syscall_fallocate: function(fd, mode, offset_low, offset_high, len_low, len_high) {
    return -{{{ cDefine('EBADF') }}};
  },

  // The last screen stays; what the program wrote to standard output shows
  // under it, with the link that starts the program again.
  doxview_page_finish__deps: ['$doxviewPage'],
  doxview_page_finish: function(status, utf8, count) {
    doxviewPage.status = status;
    doxviewPage.waiting = true;
    var text = UTF8ToString(utf8, count);
    var output = document.getElementById('output');
    if (output && text) {
      output.textContent = text;
    }
    var end = document.getElementById('end');
    if (end) {
      end.hidden = false;
    }
  }
});
