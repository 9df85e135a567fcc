// The page's side of the browser build, linked into the program by emscripten: the canvas
// and the 80 x 25 text screen, the keyboard as set-1 scan codes, the waits between frames,
// and going full screen. Declared for the C++ code in page.h.
//
// window.vornIntro tells scripts on the page (and the tests) how the intro stands: state is
// "loading", "running", "held" (the frame asked for with ?hold=N is on screen), "ended", or
// "failed" (the program could not be loaded); framesShown counts frames, dac holds the 768
// DAC bytes of the last frame, and exitCode is set at the end.

var VornPageLibrary = {
  $VornPage__postset: 'VornPage.start();',
  $VornPage: {
    Columns: 80,
    Rows: 25,
    // Set-1 make codes by KeyboardEvent.code; 0x100 marks the keys sent with an E0h prefix.
    Extended: 0x100,
    scanCodes: {},
    keys: [],
    escapeWaiter: null,
    cells: [],
    cursor: 0,
    status: null,

    start: function() {
      VornPage.status = {state: 'loading', framesShown: 0, dac: null, exitCode: null};
      window.vornIntro = VornPage.status;
      VornPage.buildScanCodes();
      VornPage.screen = document.getElementById('screen');
      VornPage.display = document.getElementById('display');
      VornPage.canvas = document.getElementById('picture');
      VornPage.text = document.getElementById('text');
      VornPage.context = VornPage.canvas.getContext('2d', {alpha: false});
      VornPage.clearText();
      VornPage.layout();
      window.addEventListener('resize', VornPage.layout);
      document.addEventListener('fullscreenchange', VornPage.fullScreenChanged);
      document.addEventListener('keydown', VornPage.keyDown);
      document.addEventListener('keyup', VornPage.keyUp);
      document.addEventListener('click', VornPage.goFullScreen);
      // Browsers fetch no WebAssembly for a page opened from the disk.
      if (location.protocol === 'file:') {
        VornPage.failed('vorn-intro: serve this page over HTTP; from the disk it cannot start');
      }
    },

    buildScanCodes: function() {
      var codes = VornPage.scanCodes;
      var rows = [['Digit', '1234567890', 0x02], ['Key', 'QWERTYUIOP', 0x10],
                  ['Key', 'ASDFGHJKL', 0x1E], ['Key', 'ZXCVBNM', 0x2C]];
      rows.forEach(function(row) {
        for (var i = 0; i < row[1].length; ++i) codes[row[0] + row[1][i]] = row[2] + i;
      });
      for (var f = 1; f <= 10; ++f) codes['F' + f] = 0x3A + f;
      var named = {
        Escape: 0x01, Minus: 0x0C, Equal: 0x0D, Backspace: 0x0E, Tab: 0x0F,
        BracketLeft: 0x1A, BracketRight: 0x1B, Enter: 0x1C, ControlLeft: 0x1D,
        Semicolon: 0x27, Quote: 0x28, Backquote: 0x29, ShiftLeft: 0x2A, Backslash: 0x2B,
        Comma: 0x33, Period: 0x34, Slash: 0x35, ShiftRight: 0x36, NumpadMultiply: 0x37,
        AltLeft: 0x38, Space: 0x39, CapsLock: 0x3A, NumLock: 0x45, ScrollLock: 0x46,
        Numpad7: 0x47, Numpad8: 0x48, Numpad9: 0x49, NumpadSubtract: 0x4A, Numpad4: 0x4B,
        Numpad5: 0x4C, Numpad6: 0x4D, NumpadAdd: 0x4E, Numpad1: 0x4F, Numpad2: 0x50,
        Numpad3: 0x51, Numpad0: 0x52, NumpadDecimal: 0x53, IntlBackslash: 0x56, F11: 0x57,
        F12: 0x58,
      };
      var extended = {
        NumpadEnter: 0x1C, ControlRight: 0x1D, NumpadDivide: 0x35, AltRight: 0x38,
        Home: 0x47, ArrowUp: 0x48, PageUp: 0x49, ArrowLeft: 0x4B, ArrowRight: 0x4D, End: 0x4F,
        ArrowDown: 0x50, PageDown: 0x51, Insert: 0x52, Delete: 0x53, MetaLeft: 0x5B,
        MetaRight: 0x5C, ContextMenu: 0x5D,
      };
      for (var name in named) codes[name] = named[name];
      for (var key in extended) codes[key] = VornPage.Extended | extended[key];
    },

    failed: function(line) {
      // One line, for the first failure; a program that has ended has nothing left to fail.
      var state = VornPage.status.state;
      if (state === 'failed' || state === 'ended') return;
      VornPage.status.state = 'failed';
      VornPage.writeLine(line);
    },

    // A URL the program cannot be started with: one line and code 2, as for a bad value.
    refuse: function(line) {
      VornPage.writeLine(line);
      console.error(line);
      VornPage.end(2);
    },

    writeLine: function(line) {
      VornPage.writeBytes(Array.from(line + '\r\n', function(c) { return c.charCodeAt(0); }));
    },

    end: function(code) {
      VornPage.status.state = 'ended';
      VornPage.status.exitCode = code;
      VornPage.keys.length = 0;
      if (navigator.keyboard && navigator.keyboard.unlock) navigator.keyboard.unlock();
    },

    // --- Keyboard ---------------------------------------------------------------------

    sendKey: function(event, breakCode) {
      var code = VornPage.scanCodes[event.code];
      if (code === undefined) return;
      if (code & VornPage.Extended) VornPage.keys.push(0xE0);
      VornPage.keys.push((code & 0x7F) | breakCode);
      // Keys the intro takes stay away from the browser, except its own shortcuts.
      if (!event.ctrlKey && !event.metaKey && !/^F\d/.test(event.code)) event.preventDefault();
    },

    // Keys pressed while the program loads wait for it like keys in the controller at
    // start: an Escape then ends the intro after its first frame.
    takesKeys: function() {
      var state = VornPage.status.state;
      return state === 'loading' || state === 'running';
    },

    keyDown: function(event) {
      if (event.code === 'Enter' || event.code === 'NumpadEnter') VornPage.goFullScreen();
      var state = VornPage.status.state;
      if (VornPage.takesKeys()) {
        VornPage.sendKey(event, 0x00);
      } else if (state === 'held' && event.code === 'Escape' && VornPage.escapeWaiter) {
        var resume = VornPage.escapeWaiter;
        VornPage.escapeWaiter = null;
        VornPage.status.state = 'running';
        event.preventDefault();
        resume();
      }
    },

    keyUp: function(event) {
      if (VornPage.takesKeys()) VornPage.sendKey(event, 0x80);
    },

    // --- Full screen ------------------------------------------------------------------

    goFullScreen: function() {
      if (document.fullscreenElement || !VornPage.screen.requestFullscreen) return;
      VornPage.screen.requestFullscreen().catch(function() {});
    },

    // While the intro runs full screen, Escape goes to the intro rather than leaving full
    // screen, where the browser allows that; holding it down still leaves.
    fullScreenChanged: function() {
      VornPage.layout();
      var keyboard = navigator.keyboard;
      if (!keyboard || !keyboard.lock) return;
      if (document.fullscreenElement && VornPage.status.state !== 'ended') {
        keyboard.lock(['Escape']).catch(function() {});
      } else {
        keyboard.unlock();
      }
    },

    // --- Screen -----------------------------------------------------------------------

    // The text screen fills the same 4:3 area as the picture: 25 rows of the area's height,
    // and 80 columns squeezed to its width, as the monitor showed the 720 x 400 text mode.
    layout: function() {
      var width = VornPage.display.clientWidth, height = VornPage.display.clientHeight;
      var text = VornPage.text;
      text.style.transform = 'none';
      text.style.fontSize = text.style.lineHeight = (height / VornPage.Rows) + 'px';
      var natural = text.scrollWidth;
      if (natural > 0) text.style.transform = 'scaleX(' + (width / natural) + ')';
    },

    setMode: function(mode) {
      var graphics = mode === 0x13;
      VornPage.canvas.hidden = !graphics;
      VornPage.text.hidden = graphics;
      VornPage.context.fillStyle = '#000';
      VornPage.context.fillRect(0, 0, VornPage.canvas.width, VornPage.canvas.height);
      VornPage.clearText();
      VornPage.layout();
    },

    clearText: function() {
      VornPage.cells = [];
      for (var i = 0; i < VornPage.Columns * VornPage.Rows; ++i) VornPage.cells.push(' ');
      VornPage.cursor = 0;
      VornPage.drawText();
    },

    drawText: function() {
      var lines = [];
      for (var row = 0; row < VornPage.Rows; ++row) {
        var start = row * VornPage.Columns;
        lines.push(VornPage.cells.slice(start, start + VornPage.Columns).join(''));
      }
      VornPage.text.textContent = lines.join('\n');
    },

    // Code page 437 above 7Fh, as the VGA's text-mode font draws those bytes.
    UpperHalf: '\u00C7\u00FC\u00E9\u00E2\u00E4\u00E0\u00E5\u00E7\u00EA\u00EB\u00E8\u00EF' +
               '\u00EE\u00EC\u00C4\u00C5\u00C9\u00E6\u00C6\u00F4\u00F6\u00F2\u00FB\u00F9' +
               '\u00FF\u00D6\u00DC\u00A2\u00A3\u00A5\u20A7\u0192\u00E1\u00ED\u00F3\u00FA' +
               '\u00F1\u00D1\u00AA\u00BA\u00BF\u2310\u00AC\u00BD\u00BC\u00A1\u00AB\u00BB' +
               '\u2591\u2592\u2593\u2502\u2524\u2561\u2562\u2556\u2555\u2563\u2551\u2557' +
               '\u255D\u255C\u255B\u2510\u2514\u2534\u252C\u251C\u2500\u253C\u255E\u255F' +
               '\u255A\u2554\u2569\u2566\u2560\u2550\u256C\u2567\u2568\u2564\u2565\u2559' +
               '\u2558\u2552\u2553\u256B\u256A\u2518\u250C\u2588\u2584\u258C\u2590\u2580' +
               '\u03B1\u00DF\u0393\u03C0\u03A3\u03C3\u00B5\u03C4\u03A6\u0398\u03A9\u03B4' +
               '\u221E\u03C6\u03B5\u2229\u2261\u00B1\u2265\u2264\u2320\u2321\u00F7\u2248' +
               '\u00B0\u2219\u00B7\u221A\u207F\u00B2\u25A0\u00A0',

    // Bytes as DOS writes them to the console: carriage return, line feed, backspace and
    // tab move the cursor, the bell is silent, every other byte is a character.
    writeBytes: function(bytes) {
      var columns = VornPage.Columns, size = columns * VornPage.Rows;
      for (var i = 0; i < bytes.length; ++i) {
        var byte = bytes[i];
        if (byte === 0x0D) {
          VornPage.cursor -= VornPage.cursor % columns;
        } else if (byte === 0x0A) {
          VornPage.cursor += columns;
        } else if (byte === 0x08) {
          if (VornPage.cursor % columns !== 0) --VornPage.cursor;
        } else if (byte === 0x09) {
          VornPage.cursor = Math.min(VornPage.cursor + 8 - VornPage.cursor % 8,
                                     VornPage.cursor - VornPage.cursor % columns + columns);
        } else if (byte !== 0x07) {
          VornPage.cells[VornPage.cursor++] =
              byte < 0x80 ? String.fromCharCode(byte) : VornPage.UpperHalf[byte - 0x80];
        }
        if (VornPage.cursor >= size) { // scroll up one row
          VornPage.cells.splice(0, columns);
          for (var c = 0; c < columns; ++c) VornPage.cells.push(' ');
          VornPage.cursor -= columns;
        }
      }
      VornPage.drawText();
    },
  },

  vornSetVideoMode__deps: ['$VornPage'],
  vornSetVideoMode: function(mode) {
    VornPage.setMode(mode);
  },

  vornShowFrame__deps: ['$VornPage'],
  vornShowFrame: function(rgba, dac) {
    var canvas = VornPage.canvas;
    var pixels = new Uint8ClampedArray(HEAPU8.buffer, rgba, canvas.width * canvas.height * 4);
    VornPage.context.putImageData(new ImageData(pixels, canvas.width, canvas.height), 0, 0);
    var status = VornPage.status;
    status.dac = HEAPU8.slice(dac, dac + 768);
    ++status.framesShown;
    status.state = 'running';
  },

  vornWriteText__deps: ['$VornPage'],
  vornWriteText: function(bytes, count, isError) {
    var text = HEAPU8.subarray(bytes, bytes + count);
    VornPage.writeBytes(text);
    if (isError) console.error(String.fromCharCode.apply(null, text).trimEnd());
  },

  vornNextScanCode__deps: ['$VornPage'],
  vornNextScanCode: function() {
    return VornPage.keys.length > 0 ? VornPage.keys.shift() : -1;
  },

  vornSleepFor__deps: ['$Asyncify', '$safeSetTimeout'],
  vornSleepFor: function(milliseconds) {
    Asyncify.handleSleep(function(wakeUp) {
      safeSetTimeout(wakeUp, milliseconds);
    });
  },

  vornWaitForEscape__deps: ['$Asyncify', '$VornPage', '$callUserCallback'],
  vornWaitForEscape: function() {
    Asyncify.handleSleep(function(wakeUp) {
      VornPage.keys.length = 0;
      VornPage.status.state = 'held';
      VornPage.escapeWaiter = function() {
        callUserCallback(wakeUp);
      };
    });
  },

  vornEnd__deps: ['$VornPage'],
  vornEnd: function(code) {
    VornPage.end(code);
  },
};

mergeInto(LibraryManager.library, VornPageLibrary);
