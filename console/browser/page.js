// The page's side of the browser console: the canvas, the keyboard, wheel
// and pointer events turned into queues the program reads, the bell, the
// download of the written file, the printout and the end of the program.
// The program runs on the page's thread; while it waits, it is suspended
// (Asyncify) inside doxview_page_wait, and each event wakes it.

mergeInto(LibraryManager.library, {
  $doxviewPage: {
    // The BIOS bytes of the keys pressed, waiting for the program.
    pressed: [],
    motion: [],
    // Whether the program looked at the mouse before its present wait (only
    // the viewer's key reader does), and so reads the motion that comes in it.
    polled: false,
    watching: false,
    wake: null,
    timer: null,
    shown: 0,
    shownCount: 0,
    context: null,
    cursor: null,
    audio: null,
    lastRow: null,
    lastPresent: 0,
    lastKey: 0,
    lastTouch: 0,
    waiting: false,
    status: null,
    ended: false,
    textRows: [],
    blinkTimer: null,
    reducedMotion: null,
    touch: null,
    litChoice: -1,
    typed: '',
    readTimer: null,
    cursorRow: 0,
    positionLine: null,
    positionTimer: null,
    positionWritten: -1e9,
    positionInterval: 250,
    // Wheel deltas in pixels per notch; line and page deltas count as one
    // notch each line or page.
    pixelsPerNotch: 100,
    // Queued readings and keys beyond these are dropped: a runaway wheel or
    // a held key never builds up minutes of scrolling.
    motionLimit: 200,
    keyLimit: 4096,

    canvas: function() {
      return document.getElementById('screen');
    },

    // The canvas, the text layer and the cursor share this frame.
    frame: function() {
      return document.getElementById('frame');
    },

    bytes: function(list) {
      for (var i = 0; i < list.length && doxviewPage.pressed.length < doxviewPage.keyLimit; i++) {
        doxviewPage.pressed.push(list[i]);
      }
      doxviewPage.wakeUp();
    },

    // The cell at a point of the page, as [column, row] from 0.
    cellAt: function(x, y) {
      var box = doxviewPage.frame().getBoundingClientRect();
      return [Math.floor((x - box.left) * 80 / box.width), Math.floor((y - box.top) * 25 / box.height)];
    },

    // The character and attribute bytes the canvas shows at a cell.
    shownCell: function(column, row) {
      var at = doxviewPage.shown + 2 * (row * 80 + column);
      return [HEAPU8[at], HEAPU8[at + 1]];
    },

    // The menu is on show when one of its two choices (columns 28-49 of
    // rows 18 and 19) carries the highlight bar, white on blue; the result
    // is the highlighted row, or -1.
    menuChoice: function() {
      for (var row = 17; row <= 18; row++) {
        var whole = true;
        for (var column = 27; column <= 48 && whole; column++) {
          whole = doxviewPage.shownCell(column, row)[1] === 0x1F;
        }
        if (whole) {
          return row;
        }
      }
      return -1;
    },

    // The text of a row of the screen (from 0) as the text layer shows it.
    rowText: function(row) {
      return doxviewPage.textRows.length ? doxviewPage.textRows[row].textContent : '';
    },

    // The search dialog's case question, while it waits for its answer (the
    // cursor on its row, under the line that asks): the row (from 0), the
    // first column of either word (from 0) and whether yes is chosen (in
    // capitals). Null when it is not on show.
    caseQuestion: function() {
      var page = doxviewPage;
      var row = page.cursorRow - 1;
      if (row < 1 || page.rowText(row - 1).indexOf('Case-sensitive search?') < 0) {
        return null;
      }
      var text = page.rowText(row);
      var yes = text.search(/yes/i);
      var no = text.search(/no/i);
      if (yes < 0 || no < 0) {
        return null;
      }
      return {row: row, yes: yes, no: no, chosenYes: text.substr(yes, 3) === 'YES'};
    },

    // Search mode shows its keys on the status row.
    searchMode: function() {
      return doxviewPage.rowText(1).indexOf('Find Again') >= 0;
    },

    // A tap on a menu choice chooses it: Up or Down first when it is not the
    // highlighted one (either key moves to the other choice), then Enter. A
    // tap on the case question's other word chooses it (a Space turns the
    // answer over); in search mode a tap finds again (Space). A tap
    // anywhere else is Enter.
    tap: function(x, y) {
      var page = doxviewPage;
      var cell = page.cellAt(x, y);
      var question = page.caseQuestion();
      if (question) {
        var onYes = cell[1] === question.row && cell[0] >= question.yes && cell[0] < question.yes + 3;
        var onNo = cell[1] === question.row && cell[0] >= question.no && cell[0] < question.no + 2;
        if (onYes || onNo) {
          if (onYes !== question.chosenYes) {
            page.bytes([32]);
          }
          return;
        }
      } else if (page.searchMode()) {
        page.bytes([32]);
        return;
      }
      var highlighted = page.menuChoice();
      if (highlighted >= 0 && cell[0] >= 27 && cell[0] <= 48 && (cell[1] === 17 || cell[1] === 18) &&
          cell[1] !== highlighted) {
        page.bytes([0, cell[1] === 17 ? 72 : 80, 13]);
      } else {
        page.bytes([13]);
      }
    },

    onTouchStart: function(event) {
      if (event.touches.length !== 1) {
        doxviewPage.touch = null;
        return;
      }
      var touch = event.touches[0];
      doxviewPage.touch = {x: touch.clientX, y: touch.clientY,
                           row: doxviewPage.cellAt(touch.clientX, touch.clientY)[1], moved: false};
      event.preventDefault();
    },

    // A swipe moves the document with the finger, a line per row crossed,
    // as readings of the mouse driver like the pointer's: a finger going up
    // brings the lines below into view.
    onTouchMove: function(event) {
      var state = doxviewPage.touch;
      if (!state || event.touches.length !== 1) {
        return;
      }
      event.preventDefault();
      var touch = event.touches[0];
      var row = doxviewPage.cellAt(touch.clientX, touch.clientY)[1];
      doxviewPage.lastTouch = event.timeStamp;
      if (row !== state.row) {
        var rows = row - state.row;
        doxviewPage.pushMotion(rows > 0 ? -1 : 1, Math.abs(rows));
        state.row = row;
        state.moved = true;
      }
    },

    onTouchEnd: function(event) {
      var state = doxviewPage.touch;
      doxviewPage.touch = null;
      if (!state) {
        return;
      }
      event.preventDefault();
      if (!state.moved) {
        doxviewPage.tap(state.x, state.y);
      }
    },

    // The key bar's buttons carry the BIOS bytes of their keys.
    onKeyBar: function(event) {
      var button = event.target.closest('button');
      if (!button) {
        return;
      }
      if (button.id === 'type') {
        // Focus in a text field is what brings up an on-screen keyboard.
        document.getElementById('typing').focus();
        return;
      }
      var bytes = button.getAttribute('data-keys');
      if (bytes && !doxviewPage.ended) {
        var codes = bytes.split(' ').map(Number);
        // The case question turns its answer over at every byte but Enter
        // and Esc: an extended key's two bytes would turn it twice, so its
        // key here is one byte, one turn.
        if (codes[0] === 0 && doxviewPage.caseQuestion()) {
          codes = codes.slice(1);
        }
        doxviewPage.bytes(codes);
        // The focus goes back to the screen, so that the keyboard's Enter
        // and Space reach the program instead of pressing the key again.
        doxviewPage.canvas().focus({preventScroll: true});
      }
    },

    // A paste types at most its first few hundred characters, so a text of
    // any size goes to the program a piece at a time, only until those have
    // come: the rest never reaches the program's fixed memory.
    pushText: function(text) {
      var room = _doxview_longest_paste();
      var piece = 65536;
      for (var at = 0; at < text.length && room > 0; at += piece) {
        var bytes = new TextEncoder().encode(text.slice(at, at + piece));
        var buffer = _malloc(bytes.length + 1);
        HEAPU8.set(bytes, buffer);
        var count = _doxview_translate_paste(buffer, bytes.length, room);
        doxviewPage.pushKeys(count, buffer);
        _free(buffer);
        room -= count;
      }
    },

    // On-screen keyboards send keydown with key code 229 and no usable key;
    // what they type arrives as input to the text field the Type button
    // focused. Keys a real keyboard sends there were taken at keydown.
    onBeforeInput: function(event) {
      if (doxviewPage.ended || !event.cancelable) {
        return;
      }
      var type = event.inputType;
      if (type === 'insertText' && event.data) {
        doxviewPage.pushText(event.data);
      } else if (type === 'insertLineBreak' || type === 'insertParagraph') {
        doxviewPage.bytes([13]);
      } else if (type === 'deleteContentBackward') {
        doxviewPage.bytes([8]);
      } else {
        return;
      }
      event.preventDefault();
    },

    // What a composition (or a keyboard whose input cannot be cancelled)
    // left in the field once it is complete.
    onInput: function(event) {
      var field = event.target;
      if (event.isComposing || !field.value) {
        return;
      }
      if (!doxviewPage.ended) {
        doxviewPage.pushText(field.value);
      }
      field.value = '';
    },

    // The text layer: 25 rows over the canvas's 25 rows, the same text,
    // transparent, for screen readers, selection, copying and the browser's
    // find.
    showText: function() {
      var page = doxviewPage;
      if (!page.textRows.length) {
        return;
      }
      var rows = UTF8ToString(_doxview_screen_text(page.shown)).split('\n');
      var lit = page.menuChoice();
      // The search field reads as what was typed, not as the shade that
      // pads it, and what is typed there is read out as it changes.
      var field = -1;
      for (var row = 1; row < 24; row++) {
        if (rows[row - 1].indexOf('Enter text string to search for:') >= 0) {
          field = row;
          rows[row] = rows[row].replace(/\u2591/g, ' ');
        }
      }
      var typed = field >= 0 ? rows[field].replace(/[\u2502\u2551]/g, '').trim() : '';
      if (typed !== page.typed) {
        page.typed = typed;
        if (typed) {
          page.say(typed);
        }
      }
      for (var row = 0; row < 25; row++) {
        var line = page.textRows[row];
        if (line.textContent !== rows[row]) {
          line.textContent = rows[row];
          // Rows drawn only in block and frame characters (the logo, the
          // frames) would be read out as runs of symbols.
          line.toggleAttribute('aria-hidden', /^[\s\u2500-\u259f]*$/.test(rows[row]) && /\S/.test(rows[row]));
        }
        // The menu's lit choice is the current one; a screen reader hears
        // it when it changes.
        line.toggleAttribute('aria-current', row === lit);
      }
      if (lit !== page.litChoice) {
        page.litChoice = lit;
        if (lit >= 0) {
          page.say(rows[lit].trim());
        }
      }
    },

    // Reads a text out through the live region. Emptied first and filled a
    // moment later, so that the same text twice in a row is read out twice.
    say: function(text) {
      var region = document.getElementById('announce');
      region.textContent = '';
      setTimeout(function() { region.textContent = text; }, 50);
    },

    // The address keeps the first line on show, at most every quarter of a
    // second (browsers throttle faster changes of the address) and once
    // more when the reader stops.
    showPosition: function(line) {
      var page = doxviewPage;
      page.positionLine = line;
      // Once the reader stops, the read percentage is read out.
      clearTimeout(page.readTimer);
      page.readTimer = setTimeout(function() {
        var read = /% Read +(\d+)/.exec(page.rowText(1));
        if (read) {
          page.say(read[1] + '% read');
        }
      }, 600);
      if (page.positionTimer !== null) {
        return;
      }
      var wait = Math.max(0, page.positionWritten + page.positionInterval - performance.now());
      page.positionTimer = setTimeout(page.writePosition, wait);
    },

    writePosition: function() {
      var page = doxviewPage;
      if (page.positionTimer !== null) {
        clearTimeout(page.positionTimer);
        page.positionTimer = null;
      }
      if (page.positionLine === null || page.ended) {
        return;
      }
      page.positionWritten = performance.now();
      var address = '#line=' + page.positionLine;
      page.positionLine = null;
      if (location.hash !== address) {
        history.replaceState(history.state, '', address);
      }
    },

    // The cursor blinks by a class a timer turns over, so that nothing runs
    // between two turns. Every turn costs the browser a few frames of its
    // own whatever changes (opacity, visibility, a transform or an animated
    // image all cost the same), so it turns every 32 frames of a 60 Hz mode
    // (533 ms, a desktop text caret's pace) rather than the 8 of the VGA's
    // 70 Hz text mode. It stays on for a reader who asked for no motion.
    blink: function(on) {
      var page = doxviewPage;
      if (page.blinkTimer !== null) {
        clearInterval(page.blinkTimer);
        page.blinkTimer = null;
      }
      page.cursor.classList.remove('off');
      if (on && !page.reducedMotion.matches) {
        page.blinkTimer = setInterval(function() {
          page.cursor.classList.toggle('off');
        }, 32000 / 60);
      }
    },

    // The line a link to #line=N asks for, or 0 when it asks for none. The
    // program opens its viewer there itself, as `doxview +N` does, so a
    // number of any size costs one key; past the end is the last page.
    startLine: function() {
      var line = /^#line=([0-9]+)$/.exec(location.hash);
      if (!line || Number(line[1]) < 1) {
        // An address that names no line loses its fragment.
        if (location.hash) {
          history.replaceState(history.state, '', location.pathname + location.search);
        }
        return 0;
      }
      return Math.min(Number(line[1]), 2147483647);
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
        try {
          wake();
        } catch (error) {
          // The program's end leaves the runtime alive by unwinding its
          // stack with this value; it is no error.
          if (error !== 'unwind') {
            throw error;
          }
        }
      }
    },

    pushKeys: function(count, from) {
      for (var i = 0; i < count && doxviewPage.pressed.length < doxviewPage.keyLimit; i++) {
        doxviewPage.pressed.push(HEAPU8[from + i]);
      }
      doxviewPage.wakeUp();
    },

    // Motion while the viewer reads the mouse waits in order, a reading a
    // step. Motion while anything else owns the screen (the search dialog,
    // search mode, a message box) is summed, as a mouse driver's counter sums
    // whatever happens between two of its readings: when the viewer reads
    // again, it gets a single step in the direction of the sum, or none.
    pushMotion: function(direction, count) {
      var page = doxviewPage;
      if (!page.watching) {
        var sum = direction * count;
        for (var i = 0; i < page.motion.length; i++) {
          sum += page.motion[i];
        }
        page.motion = sum === 0 ? [] : [sum > 0 ? 1 : -1];
        return;
      }
      for (var i = 0; i < count && page.motion.length < page.motionLimit; i++) {
        page.motion.push(direction);
      }
      if (count > 0) {
        page.wakeUp();
      }
    },

    onKeyDown: function(event) {
      // Once the program has ended, every key is the browser's again.
      if (doxviewPage.ended || event.isComposing || event.keyCode === 229) {
        return;
      }
      // Enter and Space press a focused button or link (the key bar's, Show
      // keys); the other keys still reach the program from there.
      var control = event.target && event.target.closest && event.target.closest('button, a[href]');
      if (control && (event.key === 'Enter' || event.key === ' ')) {
        return;
      }
      doxviewPage.lastKey = event.timeStamp;
      var modifiers = (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) |
                      (event.altKey ? 4 : 0) | (event.metaKey ? 8 : 0);
      // The key's name as UTF-8 with a NUL after it, cut (at a character's
      // end) to what the buffer holds.
      var buffer = _doxview_key_buffer();
      var written = new TextEncoder().encodeInto(
          event.key, HEAPU8.subarray(buffer, buffer + _doxview_key_size() - 1)).written;
      HEAPU8[buffer + written] = 0;
      var count = _doxview_translate_key(modifiers);
      if (count > 0) {
        event.preventDefault();
        doxviewPage.pushKeys(count, buffer);
      }
    },

    onPaste: function(event) {
      if (doxviewPage.ended) {
        return;
      }
      var text = (event.clipboardData || window.clipboardData).getData('text');
      event.preventDefault();
      doxviewPage.pushText(text);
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
      var row = doxviewPage.cellAt(event.clientX, event.clientY)[1];
      // Moving with a button held selects text in the text layer; that
      // motion is no reading.
      if (event.buttons !== 0) {
        doxviewPage.lastRow = null;
        return;
      }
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
    var frame = page.frame();
    page.cursor = document.getElementById('cursor');
    var layer = document.getElementById('text');
    layer.textContent = '';
    page.textRows = [];
    for (var row = 0; row < 25; row++) {
      var line = document.createElement('div');
      layer.appendChild(line);
      page.textRows.push(line);
    }
    page.reducedMotion = window.matchMedia('(prefers-reduced-motion: reduce)');
    page.reducedMotion.addEventListener('change', function() {
      page.blink(page.cursor.classList.contains('shown'));
    });
    window.addEventListener('keydown', page.onKeyDown);
    window.addEventListener('paste', page.onPaste);
    frame.addEventListener('wheel', page.onWheel, {passive: false});
    frame.addEventListener('mousemove', page.onMouseMove);
    frame.addEventListener('mouseleave', page.onMouseLeave);
    frame.addEventListener('touchstart', page.onTouchStart, {passive: false});
    frame.addEventListener('touchmove', page.onTouchMove, {passive: false});
    frame.addEventListener('touchend', page.onTouchEnd, {passive: false});
    frame.addEventListener('touchcancel', function() { page.touch = null; });
    document.getElementById('keys').addEventListener('click', page.onKeyBar);
    // A reader who leaves (or reloads) at once still keeps the line.
    window.addEventListener('pagehide', page.writePosition);
    // A line typed into the address (or a link to another) opens there: the
    // page starts again at it. (The page's own changes of the address are
    // no such event.)
    window.addEventListener('hashchange', function() {
      location.reload();
    });
    var typing = document.getElementById('typing');
    typing.addEventListener('beforeinput', page.onBeforeInput);
    typing.addEventListener('input', page.onInput);
    document.getElementById('show-keys').addEventListener('click', function() {
      doxviewShowKeyBar(document.getElementById('keys').hidden);
    });
    if (page.startLine() >= 1) {
      // Enter chooses the viewer, which opens at the line (doxview_page_start_line).
      page.bytes([13]);
    }
    // What a test sees: the 4,000 bytes the canvas shows, and whether the
    // program is waiting with nothing left to do.
    window['doxview'] = {
      'screen': function() {
        return Array.prototype.slice.call(HEAPU8.subarray(page.shown, page.shown + page.shownCount));
      },
      'idle': function() {
        return page.waiting && page.pressed.length === 0 && (page.motion.length === 0 || !page.watching);
      },
      // When the canvas was last drawn, the last key went down and a finger
      // last moved, in the page's clock (milliseconds since navigation).
      'timing': function() {
        return {'present': page.lastPresent, 'key': page.lastKey, 'touch': page.lastTouch};
      },
      'status': function() { return page.status; }
    };
  },

  doxview_page_present__deps: ['$doxviewPage'],
  doxview_page_present: function(rgba, x, y, width, height) {
    var pixels = new Uint8ClampedArray(HEAPU8.buffer, rgba, 640 * 400 * 4);
    doxviewPage.context.putImageData(new ImageData(pixels, 640, 400), 0, 0, x, y, width, height);
    doxviewPage.lastPresent = performance.now();
    // The page is laid out (start.js) once its first screen is drawn, in
    // the same task, so before it is first painted, and before the text
    // layer first has its text, which is then shaped once; the canvas takes
    // the focus once it is shown.
    var first = !doxviewLayout.ratio;
    if (first) {
      doxviewLayOut();
    }
    doxviewPage.showText();
    if (first) {
      doxviewPage.canvas().focus();
    }
  },

  // The cursor is an element over the canvas, blinked by the page's timer
  // without waking the program. It covers the bottom two of the cell's 16
  // pixel rows.
  doxview_page_cursor__deps: ['$doxviewPage'],
  doxview_page_cursor: function(column, row, red, green, blue) {
    var page = doxviewPage;
    var cursor = page.cursor;
    page.cursorRow = row;
    if (column === 0) {
      cursor.classList.remove('shown');
      page.blink(false);
      return;
    }
    cursor.style.left = ((column - 1) * 100 / 80) + '%';
    cursor.style.top = (((row - 1) * 16 + 14) * 100 / 400) + '%';
    cursor.style.backgroundColor = 'rgb(' + red + ',' + green + ',' + blue + ')';
    if (!cursor.classList.contains('shown')) {
      cursor.classList.add('shown');
      page.blink(true);
    }
  },

  // Only message boxes are read out: a live text layer would read the
  // whole screen again at every line scrolled.
  doxview_page_announce__deps: ['$doxviewPage'],
  doxview_page_announce: function(utf8) {
    doxviewPage.say(UTF8ToString(utf8).trim());
  },

  // The address keeps the first line on show (from 1), replaced rather
  // than added to the history, so that Back still leaves the page.
  doxview_page_reading_position__deps: ['$doxviewPage'],
  doxview_page_reading_position: function(top_line) {
    doxviewPage.showPosition(top_line + 1);
  },

  doxview_page_start_line__deps: ['$doxviewPage'],
  doxview_page_start_line: function() {
    return doxviewPage.startLine();
  },

  doxview_page_reduced_motion__deps: ['$doxviewPage'],
  doxview_page_reduced_motion: function() {
    return doxviewPage.reducedMotion && doxviewPage.reducedMotion.matches ? 1 : 0;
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
      page.watching = page.polled;
      page.polled = false;
      if (timeout >= 0) {
        page.timer = setTimeout(page.wakeUp, timeout);
      }
    });
  },

  doxview_page_take_keys__deps: ['$doxviewPage'],
  doxview_page_take_keys: function(buffer, size) {
    var keys = doxviewPage.pressed;
    var count = Math.min(size, keys.length);
    for (var i = 0; i < count; i++) {
      HEAPU8[buffer + i] = keys[i];
    }
    keys.splice(0, count);
    return count;
  },

  doxview_page_motion_waiting__deps: ['$doxviewPage'],
  doxview_page_motion_waiting: function() {
    doxviewPage.polled = true;
    return doxviewPage.motion.length > 0 ? 1 : 0;
  },

  doxview_page_take_motion__deps: ['$doxviewPage'],
  doxview_page_take_motion: function() {
    doxviewPage.polled = true;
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
      var Context = window.AudioContext;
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

  // The printout as plain text in the page's #printed, which its print
  // style shows in place of the screen; the print dialog opens once the
  // program has gone on. 0 when the page has no such place.
  doxview_page_print: function(utf8, count) {
    var printed = document.getElementById('printed');
    if (!printed) {
      return 0;
    }
    printed.textContent = UTF8ToString(utf8, count);
    setTimeout(function() {
      try {
        print();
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
    link.hidden = true;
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
    doxviewPage.ended = true;
    doxviewPage.blink(false);
    doxviewPage.showText();
    doxviewPage.positionLine = null;
    // Read again starts at the menu, not at the line the reader left.
    history.replaceState(history.state, '', location.pathname + location.search);
    var text = UTF8ToString(utf8, count);
    var output = document.getElementById('output');
    if (output && text) {
      output.textContent = text;
    }
    var end = document.getElementById('end');
    if (end) {
      end.hidden = false;
    }
    // The keys have nothing left to press; the link to read again takes
    // the focus.
    doxviewShowKeyBar(false);
    document.getElementById('controls').hidden = true;
    document.getElementById('again').focus();
  }
});
