// The page around the game: arguments from the address, one tab at a time (Web Locks, and a
// refused tab starts once the other one closes), the saved progress in IndexedDB (loaded
// before the game starts, written back after each frame that saved something, one write at a
// time, with what goes wrong shown in the game's "Not saving" strip and retried), the network
// state, audio that starts at the first tap and pauses while the page is hidden, the back
// button as the game's Escape, the safe area, and the full-screen button kept off the game's
// controls.
(function () {
  var say = window.hoprushSay || function (heading) { console.log(heading); };
  var status = document.getElementById('status');
  // An exported function of the game, when this build has it and the game is there (texts go
  // through ccall, numbers as they are).
  function call(name) {
    var rest = [].slice.call(arguments, 1);
    if (typeof Module['_' + name] !== 'function' || !Module.calledRun) return undefined;
    return Module.ccall(name, null, rest.map(function (a) { return typeof a === 'string' ? 'string' : 'number'; }), rest);
  }

  // ?scene=1&seed=5&clock=2026-01-01T10:00:00&offline&script=/assets/...
  var params = new URLSearchParams(location.search);
  var args = [];
  ['scene', 'seed', 'clock', 'script'].forEach(function (k) {
    if (params.has(k)) args.push('--' + k, params.get(k));
  });
  if (params.has('offline')) args.push('--offline');
  if (params.has('fixed')) args.push('--fixed-step');  // 1/60 s of game time per frame
  if (params.has('fullres')) args.push('--full-resolution');  // no dynamic resolution
  if (params.has('verbose')) args.push('-v');
  // ?record: the play is recorded as a script, downloaded when the run ends.
  var recording = params.has('record') ? '/tmp/hoprush-recording.txt' : '';
  if (recording) args.push('--record', recording);
  if (window.matchMedia && matchMedia('(prefers-reduced-motion: reduce)').matches) args.push('--reduced-motion');
  Module.arguments = args;
  Module.canvas = document.getElementById('canvas');
  // The game's own lines about what keeps it from starting, for the page to show.
  var reasons = [];
  Module.printErr = function (text) {
    console.warn(text);
    if (/^hoprush/.test(text)) reasons.push(text.replace(/^hoprush( \w+)?: /, ''));
  };
  Module.print = function (text) { console.log(text); };
  Module.hoprushFailed = function (code) {
    var why = reasons.length ? reasons[reasons.length - 1] : 'it stopped with status ' + code;
    if (/OpenGL|WebGL|context/i.test(why))
      say('Hop Rush cannot start: the browser cannot draw 3D here', why + '. Turn on hardware acceleration ' +
          '(graphics) in the browser\'s settings, or try another browser.', true);
    else say('Hop Rush cannot start', why, true);
    window.hoprushFailedWith = why;
  };
  Module.onAbort = function (what) {
    say('Hop Rush stopped', 'Something went wrong inside the game (' + what + '). Reload the page to play again.', true);
  };

  // --- the network: the browser's own state ---------------------------------------------------
  // The game asks navigator.onLine at each check; the events keep the page's own copy and say
  // when it changes.
  Module.hoprushOnline = navigator.onLine !== false;
  addEventListener('online', function () { Module.hoprushOnline = true; console.log('hoprush: the network is back'); });
  addEventListener('offline', function () { Module.hoprushOnline = false; console.log('hoprush: the network is gone'); });

  // --- saved progress --------------------------------------------------------------------------
  // The files under /save live in IndexedDB, in the layout the emscripten IDBFS uses (database
  // "/save", store "FILE_DATA", a record per path), so saves of earlier versions load as they
  // are. Every way a write can fail ends in the callback: the request's error, the
  // transaction's abort (a full storage aborts it and reports nothing else), a database closed
  // under the page (deleted, site data cleared) or refused.
  var Saves = {
    NAME: '/save', VERSION: 21, STORE: 'FILE_DATA',
    db: null,
    written: {},  // path -> the contents (or 'dir') IndexedDB holds, as far as this page knows
    open: function (done) {
      if (Saves.db) return done(null, Saves.db);
      var req;
      try {
        if (typeof indexedDB === 'undefined' || !indexedDB) throw new Error('this browser has no IndexedDB');
        req = indexedDB.open(Saves.NAME, Saves.VERSION);
      } catch (e) {
        return done(e);
      }
      var settled = false;
      var once = function (err, db) { if (!settled) { settled = true; done(err, db); } };
      req.onupgradeneeded = function () {
        var db = req.result, tx = req.transaction;
        var store = db.objectStoreNames.contains(Saves.STORE) ? tx.objectStore(Saves.STORE) : db.createObjectStore(Saves.STORE);
        if (!store.indexNames.contains('timestamp')) store.createIndex('timestamp', 'timestamp', { unique: false });
      };
      req.onsuccess = function () {
        var db = req.result;
        // Deleted or cleared under the page: let go, and write everything again next time.
        var lost = function () {
          try { db.close(); } catch (e) { /* closed */ }
          if (Saves.db !== db) return;
          Saves.db = null;
          Saves.written = {};
          console.warn('hoprush: the saved progress was taken away from IndexedDB; it is written again');
          if (Saves.loaded && Module.calledRun) setTimeout(function () { Module.hoprushPersist(); }, 0);
        };
        db.onversionchange = lost;
        db.onclose = lost;
        Saves.db = db;
        once(null, db);
      };
      req.onerror = function (e) { if (e && e.preventDefault) e.preventDefault(); once(req.error || new Error('IndexedDB refused')); };
      req.onblocked = function () { once(new Error('IndexedDB is held by another page')); };
    },
    // The saved files into /save.
    load: function (done) {
      Saves.open(function (err, db) {
        if (err) return done(err);
        try {
          var tx = db.transaction([Saves.STORE], 'readonly');
          var store = tx.objectStore(Saves.STORE);
          var keys = store.getAllKeys(), values = store.getAll();
          tx.oncomplete = function () {
            var entries = keys.result.map(function (k, i) { return [k, values.result[i]]; });
            entries.sort(function (a, b) { return a[0] < b[0] ? -1 : 1; });  // folders before their files
            entries.forEach(function (kv) {
              var path = kv[0], e = kv[1];
              if (!e || typeof path !== 'string' || path.indexOf(Saves.NAME + '/') !== 0) return;
              try {
                if (FS.isDir(e.mode)) {
                  FS.mkdirTree(path, e.mode);
                  Saves.written[path] = 'dir';
                } else if (FS.isFile(e.mode) && e.contents) {
                  var bytes = new Uint8Array(e.contents);
                  FS.writeFile(path, bytes);
                  FS.chmod(path, e.mode);
                  Saves.written[path] = bytes.slice();
                }
                if (e.timestamp) FS.utime(path, +e.timestamp, +e.timestamp);
              } catch (x) {
                console.error('hoprush: the saved file ' + path + ' could not be restored: ' + x);
              }
            });
            Saves.loaded = true;
            done(null);
          };
          tx.onerror = function (e) { e.preventDefault(); };
          tx.onabort = function () { done(tx.error || new Error('the read was aborted')); };
        } catch (e) {
          done(e);
        }
      });
    },
    // What under /save differs from what IndexedDB holds.
    changes: function () {
      var now = {}, put = [], del = [];
      (function walk(dir) {
        FS.readdir(dir).forEach(function (name) {
          if (name === '.' || name === '..') return;
          var path = dir + '/' + name, st = FS.stat(path);
          if (FS.isDir(st.mode)) {
            now[path] = 'dir';
            if (Saves.written[path] !== 'dir') put.push({ path: path, mode: st.mode, time: st.mtime, bytes: 'dir' });
            walk(path);
          } else if (FS.isFile(st.mode)) {
            var bytes = FS.readFile(path);
            now[path] = bytes;
            var old = Saves.written[path];
            if (!(old instanceof Uint8Array) || old.length !== bytes.length || !old.every(function (b, i) { return b === bytes[i]; }))
              put.push({ path: path, mode: st.mode, time: st.mtime, bytes: bytes });
          }
        });
      })(Saves.NAME);
      Object.keys(Saves.written).forEach(function (p) { if (!(p in now)) del.push(p); });
      return { put: put, del: del };
    },
    loaded: false,  // the saved files were read (or there were none): writes may replace them
    // Writes the changes in one transaction; done(err) once it committed or failed.
    write: function (done) {
      Saves.open(function (err, db) {
        if (err) return done(err);
        if (!Saves.loaded) return Saves.checkUnread(db, done);
        var c = Saves.changes();
        if (!c.put.length && !c.del.length) return done(null);
        var tx;
        try {
          tx = db.transaction([Saves.STORE], 'readwrite');
        } catch (e) {
          // "The database connection is closing": it went away under the page; open it anew.
          Saves.db = null;
          Saves.written = {};
          return done(e, true);
        }
        var store = tx.objectStore(Saves.STORE);
        try {
          c.put.forEach(function (f) {
            var entry = { timestamp: f.time, mode: f.mode };
            if (f.bytes !== 'dir') entry.contents = f.bytes;
            store.put(entry, f.path);
          });
          c.del.forEach(function (p) { store.delete(p); });
        } catch (e) {
          try { tx.abort(); } catch (x) { /* already over */ }
        }
        tx.onerror = function (e) { e.preventDefault(); };  // the abort that follows reports it
        tx.oncomplete = function () {
          c.put.forEach(function (f) { Saves.written[f.path] = f.bytes; });
          c.del.forEach(function (p) { delete Saves.written[p]; });
          done(null);
        };
        tx.onabort = function () { done(tx.error || new Error('the write was aborted')); };
      });
    },
    // The saves could not be read at the start, and now IndexedDB answers: an empty one is
    // written to, one that holds saved files is never overwritten with this run's (a reload
    // reads them).
    checkUnread: function (db, done) {
      try {
        var tx = db.transaction([Saves.STORE], 'readonly');
        var count = tx.objectStore(Saves.STORE).count();
        tx.oncomplete = function () {
          if (count.result > 0) {
            var e = new Error('saved progress that was not read at the start is kept as it is');
            e.name = 'UnreadSaves';
            return done(e);
          }
          Saves.loaded = true;
          Saves.write(done);
        };
        tx.onabort = function () { done(tx.error || new Error('the read was aborted')); };
      } catch (e) {
        Saves.db = null;
        done(e);
      }
    },
  };
  Module.hoprushSaves = Saves;

  // What the strip says for each failure (a heading, a line under it), as the window's does.
  function problemText(err, reading) {
    var name = err && err.name || '', msg = String(err && err.message || err);
    if (name === 'UnreadSaves')
      return 'Not saving: the saved game could not be read\nReload the page to play on from it';
    if (name === 'QuotaExceededError' || /quota|full/i.test(msg))
      return 'Not saving: the browser\'s storage is full\nProgress is kept and saved once there is room';
    if (reading || /no IndexedDB|refused|SecurityError|not allowed/i.test(name + ' ' + msg))
      return 'Not saving: this browser keeps no saved games\nThe game keeps trying and saves when it can';
    return 'Not saving right now\nThe game keeps trying and saves when it can';
  }
  Module.hoprushSaveProblem = '';
  function setProblem(text, err) {
    if (text === Module.hoprushSaveProblem) return;
    if (text) console.error('hoprush: saved progress not written to IndexedDB: ' + (err && err.name ? err.name + ': ' : '') + (err && err.message || err));
    else if (Module.hoprushSaveProblem) console.log('hoprush: saved progress is written to IndexedDB again');
    Module.hoprushSaveProblem = text;
    call('hoprush_set_storage_problem', text);  // the strip (also kept until the game starts)
    if (!Module.calledRun) pendingProblem = text;
  }
  var pendingProblem = '';

  var syncing = false, again = false, retry = null, delay = 1000;
  Module.hoprushWrites = 0;  // writes of the saved progress to IndexedDB that finished
  Module.hoprushPersist = function () {
    if (syncing) { again = true; return; }  // coalesced: one more write once this one ends
    if (retry) { clearTimeout(retry); retry = null; }
    syncing = true;
    var attempt = function (first) {
      Saves.write(function (err, reopen) {
        if (err && reopen && first) return attempt(false);  // the connection had gone: once more, anew
        syncing = false;
        if (err) {
          setProblem(problemText(err, false), err);
          // Until it saves: again after a while (1 s, then longer, at most 10 s), and at once
          // when the game saves something more.
          retry = setTimeout(function () { retry = null; Module.hoprushPersist(); }, delay);
          delay = Math.min(delay * 2, 10000);
          again = false;
          return;
        }
        delay = 1000;
        Module.hoprushWrites++;
        setProblem('');
        if (again) { again = false; Module.hoprushPersist(); }
      });
    };
    attempt(true);
  };
  Module.hoprushFirstFrame = 0;  // performance.now() when the first frame was on screen
  Module.hoprushShown = function () {
    Module.hoprushFirstFrame = performance.now();
    status.className = 'hidden';
    if (pendingProblem) call('hoprush_set_storage_problem', pendingProblem);
    safeArea();
    placeButton();
    setInterval(placeButton, 250);
    backButton();
    // The offline copy, once the game is up (its files then come from the browser's cache).
    if (window.hoprushRegisterWorker) window.hoprushRegisterWorker();
  };

  Module.hoprushEnded = function () {
    if (Module.hoprushPersist) Module.hoprushPersist();
    if (recording) {
      try {
        var a = document.createElement('a');
        a.href = URL.createObjectURL(new Blob([FS.readFile(recording)], { type: 'text/plain' }));
        a.download = 'hoprush-recording.txt';
        document.body.appendChild(a);
        a.click();
        a.remove();
      } catch (e) {
        console.error('hoprush: the recording could not be downloaded: ' + e);
      }
    }
    ended = true;
    say('Thanks for playing Hop Rush! Reload the page to play again.', '', true);
  };
  var ended = false;

  function loadSaves(done) {
    FS.mkdir(Saves.NAME);
    Saves.load(function (err) {
      if (err) setProblem(problemText(err, true), err);
      done();
    });
    // Ask the browser to keep the saves when it runs short of room.
    if (navigator.storage && navigator.storage.persist) {
      navigator.storage.persisted().then(function (p) { return p || navigator.storage.persist(); }).then(function (p) {
        Module.hoprushPersisted = p;
        if (!p) console.log('hoprush: the browser may clear the saved progress when it runs short of room');
      }).catch(function () { Module.hoprushPersisted = false; });
    }
  }

  Module.preRun = Module.preRun || [];
  Module.preRun.push(function () {
    addRunDependency('hoprush-save');
    var started = false;
    var start = function () {
      if (started) return;
      started = true;
      loadSaves(function () { removeRunDependency('hoprush-save'); });
    };
    if (!navigator.locks) {
      console.warn('hoprush: this browser has no Web Locks; a second tab could overwrite this one\'s progress');
      start();
      return;
    }
    // Held as long as this tab lives: a second tab finds it taken, says so, and waits for it;
    // once the first tab closes this one starts.
    var hold = function (lock) {
      if (!lock) return undefined;
      window.hoprushAlreadyOpen = false;
      if (started) return undefined;
      say('Loading\u2026', '', false);
      start();
      return new Promise(function () {});
    };
    navigator.locks.request('hoprush-game', { ifAvailable: true }, function (lock) {
      if (lock) return hold(lock);
      say('Hop Rush is already open in another tab', 'Close that one to play here: the game starts here then.', true);
      window.hoprushAlreadyOpen = true;
      navigator.locks.request('hoprush-game', hold);
      return undefined;
    });
  });

  addEventListener('pagehide', function () {
    call('hoprush_focus', 0);  // a run pauses, as when the window loses focus
    if (Module.calledRun) Module.hoprushPersist();
  });
  addEventListener('pageshow', function (e) { if (e.persisted) call('hoprush_focus', 1); });

  // --- the back button: the game's Escape -------------------------------------------------------
  function backButton() {
    if (!history.pushState) return;
    history.pushState({ hoprush: 1 }, '');
    addEventListener('popstate', function () {
      if (ended) return;  // the game is over: back leaves the page
      call('hoprush_key', 'Escape');
      history.pushState({ hoprush: 1 }, '');
    });
  }

  // --- audio -------------------------------------------------------------------------------------
  // A touch counts as the user's gesture at its end (touchend, pointerup, click), not at its start.
  function audioContext() { return Module.SDL2 && Module.SDL2.audioContext; }
  function unlockAudio() {
    var ctx = audioContext();
    if (ctx && ctx.state === 'suspended' && !document.hidden) ctx.resume();
  }
  ['pointerup', 'touchend', 'click', 'keydown', 'pointerdown', 'touchstart'].forEach(function (ev) {
    addEventListener(ev, unlockAudio, { capture: true, passive: true });
  });
  document.addEventListener('visibilitychange', function () {
    var ctx = audioContext();
    if (!ctx) return;
    if (document.hidden) ctx.suspend(); else ctx.resume();
  });

  // --- the safe area: the game lays its UI inside it ---------------------------------------------
  // In the game's screen pixels, which on the page are CSS pixels (the canvas's backing store
  // has devicePixelRatio times as many; the game's UI is laid out on the CSS size).
  function safeArea() {
    var el = document.getElementById('safe-area');
    if (!el) return;
    var s = getComputedStyle(el);
    var px = function (v) { return Math.round(parseFloat(v) || 0); };
    var inset = [px(s.paddingTop), px(s.paddingRight), px(s.paddingBottom), px(s.paddingLeft)];
    Module.hoprushSafeArea = inset;
    call('hoprush_set_safe_area', inset[0], inset[1], inset[2], inset[3]);
  }
  addEventListener('resize', function () { safeArea(); placeButton(); });
  addEventListener('orientationchange', function () { setTimeout(function () { safeArea(); placeButton(); }, 100); });

  // --- the full-screen button: off the game's controls ----------------------------------------------
  var button = document.getElementById('fullscreen');
  var corners = ['bottom-right', 'bottom-left', 'top-right', 'top-left'];
  function covers(corner) {
    // Where the button would be, a finger's margin around it, in page pixels (the game's
    // screen pixels: its pointer and its layout count the page's, not the canvas's).
    button.setAttribute('data-corner', corner);
    var b = button.getBoundingClientRect(), m = 6;
    return Module.ccall('hoprush_buttons_in', 'string', ['number', 'number', 'number', 'number'],
                        [b.left - m, b.top - m, b.right + m, b.bottom + m]);
  }
  function placeButton() {
    if (!Module.calledRun || !Module.hoprushFirstFrame || !button) return;
    button.hidden = false;
    var was = button.getAttribute('data-corner');
    var order = [was].concat(corners.filter(function (c) { return c !== was; }));
    for (var i = 0; i < order.length; i++) {
      if (order[i] === 'none') continue;
      if (!covers(order[i])) return;
    }
    button.setAttribute('data-corner', 'none');  // every corner holds a control: F11 still works
  }
  if (button) {
    button.addEventListener('click', function () {
      var el = document.documentElement;
      (el.requestFullscreen || el.webkitRequestFullscreen || function () {}).call(el);
      if (screen.orientation && screen.orientation.lock) screen.orientation.lock('portrait').catch(function () {});
    });
  }
})();
