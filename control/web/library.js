// The page's side of the browser build, linked into the program by emscripten: the picture
// and the 80 x 25 text screen, the keyboard as set-1 scan codes, the waits between frames, the
// End and Full screen buttons and the hint. Declared for the C++ code in page.h. It lives in
// the program's own scope; index.html starts it through vornIntroLoader and hands it `fail`,
// which puts a message on the page.
//
// window.vornIntro, made by index.html, tells scripts on the page (and the tests) how the
// intro stands: state is "loading", "running", "held" (the frame asked for with ?hold=N is on
// screen), "ended", or "failed" (the program could not be loaded or stopped on an error);
// framesShown counts frames, dac holds the 768 DAC bytes of the last frame, and exitCode is
// set at the end.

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
      VornPage.status = window.vornIntro;
      VornPage.buildScanCodes();
      ['screen', 'display', 'picture', 'text', 'loading', 'controls', 'hint', 'end',
       'full'].forEach(function(id) { VornPage[id] = document.getElementById(id); });
      // Drawn from an OffscreenCanvas where there is one, the frames go straight to the
      // browser's compositor, without a round of layout and painting on the page each time.
      var picture = VornPage.picture;
      VornPage.bitmap = picture.transferControlToOffscreen ? picture.transferControlToOffscreen()
                                                           : picture;
      VornPage.context = VornPage.bitmap.getContext('2d', {alpha: false});
      VornPage.clearText();
      VornPage.layout();
      window.addEventListener('resize', VornPage.layout);
      document.addEventListener('fullscreenchange', VornPage.fullScreenChanged);
      document.addEventListener('keydown', VornPage.keyDown);
      document.addEventListener('keyup', VornPage.keyUp);
      ['pointerdown', 'pointermove'].forEach(function(type) {
        document.addEventListener(type, VornPage.wake);
      });
      VornPage.end.addEventListener('click', VornPage.escape);
      VornPage.full.addEventListener('click', VornPage.toggleFullScreen);
      VornPage.full.hidden = !document.fullscreenEnabled;
      // Touch screens are told about the buttons, keyboards about the keys.
      VornPage.hint.textContent = matchMedia('(hover: none)').matches
          ? 'Tap End to finish'
          : 'Escape ends the intro, Enter makes it full screen';
      VornPage.controls.hidden = false;
      VornPage.wake();
      VornPage.measureRefreshRate();
      // Keys reach the intro without a click where the browser lets the page take the focus
      // (a framed page may not).
      window.focus();
      VornPage.screen.focus({preventScroll: true});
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

    // The program could not be loaded or stopped on an error: the page's message, in place of
    // the picture.
    failed: function(line) {
      VornPage.endControls();
      Module['fail'](line);
    },

    // A URL the program cannot be started with: one line and code 2, as for a bad value.
    refuse: function(line) {
      VornPage.writeBytes(Array.from(line + '\r\n', function(c) { return c.charCodeAt(0); }));
      console.error(line);
      VornPage.finish(2);
    },

    finish: function(code) {
      VornPage.status.state = 'ended';
      VornPage.status.exitCode = code;
      VornPage.keys.length = 0;
      VornPage.endControls();
      if (navigator.keyboard && navigator.keyboard.unlock) navigator.keyboard.unlock();
    },

    // --- Keyboard ---------------------------------------------------------------------

    sendKey: function(event, breakCode) {
      var code = VornPage.scanCodes[event.code];
      if (code === undefined) return;
      if (code & VornPage.Extended) VornPage.keys.push(0xE0);
      VornPage.keys.push((code & 0x7F) | breakCode);
      // Keys the intro takes stay away from the browser, except its own shortcuts, Tab, which
      // moves between the page's buttons, and keys pressed on those buttons.
      if (!event.ctrlKey && !event.metaKey && !/^(F\d|Tab)/.test(event.code) &&
          !VornPage.onButton(event)) {
        event.preventDefault();
      }
    },

    onButton: function(event) {
      return event.target instanceof HTMLButtonElement;
    },

    // Keys pressed while the program loads wait for it like keys in the controller at
    // start: an Escape then ends the intro after its first frame.
    takesKeys: function() {
      var state = VornPage.status.state;
      return state === 'loading' || state === 'running';
    },

    keyDown: function(event) {
      VornPage.wake();
      var enter = event.code === 'Enter' || event.code === 'NumpadEnter';
      if (enter && !VornPage.onButton(event)) VornPage.goFullScreen();
      if (VornPage.takesKeys()) {
        VornPage.sendKey(event, 0x00);
      } else if (event.code === 'Escape' && VornPage.resume(1)) {
        event.preventDefault();
      }
    },

    keyUp: function(event) {
      if (VornPage.takesKeys()) VornPage.sendKey(event, 0x80);
    },

    // The held frame's wait returns `value`: 1 for Escape, 0 to draw the frame again.
    resume: function(value) {
      var resume = VornPage.escapeWaiter;
      if (!resume) return false;
      VornPage.escapeWaiter = null;
      if (value) VornPage.status.state = 'running';
      resume(value);
      return true;
    },

    // The End button: Escape, pressed and let go.
    escape: function() {
      if (VornPage.takesKeys()) {
        VornPage.keys.push(0x01, 0x81);
      } else {
        VornPage.resume(1);
      }
    },

    // --- Controls and full screen -----------------------------------------------------

    // The buttons come back on any use of the pointer or the keys, and fade again after a
    // while where they cover the picture; the hint is shown once, from the first frame.
    wake: function() {
      var controls = VornPage.controls;
      controls.classList.remove('faded');
      VornPage.screen.classList.remove('idle');
      clearTimeout(VornPage.fadeTimer);
      VornPage.fadeTimer = setTimeout(function() {
        var picture = VornPage.picture.getBoundingClientRect();
        var covers = !VornPage.picture.hidden && controls.offsetTop < picture.bottom;
        var state = VornPage.status.state;
        if (covers && (state === 'running' || state === 'held')) controls.classList.add('faded');
        VornPage.screen.classList.add('idle');
      }, 3000);
    },

    firstFrame: function() {
      VornPage.loading.hidden = true;
      VornPage.hint.hidden = false;
      setTimeout(function() { VornPage.hint.hidden = true; }, 6000);
    },

    // The intro is over: no more End, no more hint, nothing fades.
    endControls: function() {
      VornPage.loading.hidden = VornPage.end.hidden = VornPage.hint.hidden = true;
      VornPage.controls.classList.remove('faded');
      clearTimeout(VornPage.fadeTimer);
    },

    goFullScreen: function() {
      if (document.fullscreenElement || !VornPage.screen.requestFullscreen) return;
      VornPage.screen.requestFullscreen().catch(function() {});
    },

    toggleFullScreen: function() {
      if (document.fullscreenElement) {
        document.exitFullscreen().catch(function() {});
      } else {
        VornPage.goFullScreen();
      }
    },

    // While the intro runs full screen, Escape goes to the intro rather than leaving full
    // screen, where the browser allows that; holding it down still leaves.
    fullScreenChanged: function() {
      VornPage.full.textContent = document.fullscreenElement ? 'Leave full screen' : 'Full screen';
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

    // The display's refresh rate, from the times of a few animation frames at the start.
    refreshRate: 0,
    measureRefreshRate: function() {
      var times = [];
      requestAnimationFrame(function next(time) {
        times.push(time);
        if (times.length < 12) {
          requestAnimationFrame(next);
          return;
        }
        var gaps = times.slice(1).map(function(t, i) { return t - times[i]; });
        gaps.sort(function(a, b) { return a - b; });
        VornPage.refreshRate = Math.round(1000 / gaps[gaps.length >> 1]);
      });
    },

    // The picture is placed in device pixels of the area it fills (the whole window or
    // screen), at most MaxSide on a side: larger screens enlarge it a little more.
    MaxSide: 4096,
    outputSize: 0,
    bitmapWidth: 0,
    bitmapHeight: 0,

    // The text screen fills the largest 4:3 area, centred: 25 rows of the area's height,
    // and 80 columns squeezed to its width, as the monitor showed the 720 x 400 text mode.
    layout: function() {
      var screen = VornPage.screen, display = VornPage.display, text = VornPage.text;
      text.style.transform = 'none';
      text.style.fontSize = text.style.lineHeight = (display.clientHeight / VornPage.Rows) + 'px';
      var natural = text.offsetWidth;
      if (natural > 0) text.style.transform = 'scaleX(' + (display.clientWidth / natural) + ')';

      var width = screen.clientWidth, height = screen.clientHeight;
      VornPage.ratio = Math.min(window.devicePixelRatio || 1, VornPage.MaxSide / width,
                                VornPage.MaxSide / height);
      var size = Math.round(width * VornPage.ratio) << 16 | Math.round(height * VornPage.ratio);
      if (size !== VornPage.outputSize) {
        VornPage.outputSize = size;
        // A held frame is drawn again for the new size.
        if (VornPage.status.state === 'held') VornPage.resume(0);
      }
    },

    placePicture: function(x, y, width, height, bitmapWidth, bitmapHeight, smooth) {
      var style = VornPage.picture.style, ratio = VornPage.ratio;
      VornPage.bitmap.width = VornPage.bitmapWidth = bitmapWidth;
      VornPage.bitmap.height = VornPage.bitmapHeight = bitmapHeight;
      style.left = x / ratio + 'px';
      style.top = y / ratio + 'px';
      style.width = width / ratio + 'px';
      style.height = height / ratio + 'px';
      style.imageRendering = smooth ? 'auto' : 'pixelated';
    },

    setMode: function(mode) {
      var graphics = mode === 0x13;
      VornPage.picture.hidden = !graphics;
      VornPage.text.hidden = graphics;
      VornPage.context.fillStyle = '#000';
      VornPage.context.fillRect(0, 0, VornPage.bitmap.width, VornPage.bitmap.height);
      VornPage.clearText();
      VornPage.layout();
    },

    clearText: function() {
      VornPage.cells = [];
      for (var i = 0; i < VornPage.Columns * VornPage.Rows; ++i) VornPage.cells.push(' ');
      VornPage.cursor = 0;
      VornPage.drawText();
    },

    // One element a row, without trailing spaces, down to the last row with text: what the
    // screen shows, read out as its lines and copied as them, without the blank rows below.
    drawText: function() {
      var rows = [];
      for (var row = 0; row < VornPage.Rows; ++row) {
        var start = row * VornPage.Columns;
        rows.push(VornPage.cells.slice(start, start + VornPage.Columns).join('').replace(/ +$/, ''));
      }
      while (rows.length > 0 && rows[rows.length - 1] === '') rows.pop();
      VornPage.text.replaceChildren.apply(VornPage.text, rows.map(function(line) {
        var element = document.createElement('div');
        element.textContent = line;
        return element;
      }));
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

  vornOutputSize__deps: ['$VornPage'],
  vornOutputSize: function() {
    return VornPage.outputSize;
  },

  vornRefreshRate__deps: ['$VornPage'],
  vornRefreshRate: function() {
    return VornPage.refreshRate;
  },

  vornPlacePicture__deps: ['$VornPage'],
  vornPlacePicture: function(x, y, width, height, bitmapWidth, bitmapHeight, smooth) {
    VornPage.placePicture(x, y, width, height, bitmapWidth, bitmapHeight, smooth);
  },

  vornShowPicture__deps: ['$VornPage'],
  vornShowPicture: function(rgba, first, last) {
    var width = VornPage.bitmapWidth, height = VornPage.bitmapHeight;
    var pixels = new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4);
    VornPage.context.putImageData(new ImageData(pixels, width, height), 0, 0, 0, first, width,
                                  last - first + 1);
  },

  vornFrameShown__deps: ['$VornPage'],
  vornFrameShown: function(dac) {
    var status = VornPage.status;
    status.dac = HEAPU8.slice(dac, dac + 768);
    if (++status.framesShown === 1) VornPage.firstFrame();
    status.state = 'running';
  },

  vornWriteText__deps: ['$VornPage'],
  vornWriteText: function(bytes, count, isError) {
    var text = HEAPU8.subarray(bytes, bytes + count);
    VornPage.loading.hidden = true;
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
    return Asyncify.handleSleep(function(wakeUp) {
      VornPage.keys.length = 0;
      VornPage.status.state = 'held';
      VornPage.escapeWaiter = function(value) {
        callUserCallback(function() { wakeUp(value); });
      };
    });
  },

  vornEnd__deps: ['$VornPage'],
  vornEnd: function(code) {
    VornPage.finish(code);
  },
};

mergeInto(LibraryManager.library, VornPageLibrary);
