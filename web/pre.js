// The page around the game: arguments from the address, one tab at a time (Web Locks), the
// saved progress in IndexedDB (loaded before the game starts, written back after each frame
// that saved something, one write at a time), audio that starts at the first touch and
// pauses while the page is hidden, and the full-screen button.
(function () {
  var status = document.getElementById('status');
  function say(text, stays) {
    status.textContent = text;
    status.className = stays ? 'message' : '';
  }

  // ?scene=1&seed=5&clock=2026-01-01T10:00:00&offline&script=/assets/...
  var params = new URLSearchParams(location.search);
  var args = [];
  ['scene', 'seed', 'clock', 'script'].forEach(function (k) {
    if (params.has(k)) args.push('--' + k, params.get(k));
  });
  if (params.has('offline')) args.push('--offline');
  if (params.has('fixed')) args.push('--fixed-step');  // 1/60 s of game time per frame
  if (params.has('verbose')) args.push('-v');
  // ?record: the play is recorded as a script, downloaded when the run ends.
  var recording = params.has('record') ? '/tmp/hoprush-recording.txt' : '';
  if (recording) args.push('--record', recording);
  if (window.matchMedia && matchMedia('(prefers-reduced-motion: reduce)').matches) args.push('--reduced-motion');
  Module.arguments = args;
  Module.canvas = document.getElementById('canvas');
  Module.printErr = function (text) { console.warn(text); };
  Module.print = function (text) { console.log(text); };

  // --- saved progress --------------------------------------------------------------------
  var syncing = false, again = false;
  Module.hoprushWrites = 0;  // writes of the saved progress to IndexedDB that finished
  Module.hoprushPersist = function () {
    if (syncing) { again = true; return; }  // coalesced: one more write once this one ends
    syncing = true;
    FS.syncfs(false, function (err) {
      syncing = false;
      if (err) console.error('hoprush: saved progress not written to IndexedDB: ' + err);
      else Module.hoprushWrites++;
      if (again) { again = false; Module.hoprushPersist(); }
    });
  };
  Module.hoprushFirstFrame = 0;  // performance.now() when the first frame was on screen
  Module.hoprushShown = function () {
    Module.hoprushFirstFrame = performance.now();
    status.className = 'hidden';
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
    say('Thanks for playing Hop Rush! Reload the page to play again.', true);
  };

  function loadSaves(done) {
    FS.mkdir('/save');
    FS.mount(IDBFS, {}, '/save');
    FS.syncfs(true, function (err) {
      if (err) console.error('hoprush: saved progress not read from IndexedDB: ' + err);
      done();
    });
  }

  Module.preRun = Module.preRun || [];
  Module.preRun.push(function () {
    addRunDependency('hoprush-save');
    var start = function () { loadSaves(function () { removeRunDependency('hoprush-save'); }); };
    if (!navigator.locks) {
      console.warn('hoprush: this browser has no Web Locks; a second tab could overwrite this one\'s progress');
      start();
      return;
    }
    // Held as long as this tab lives: a second tab finds it taken and does not start.
    navigator.locks.request('hoprush-game', { ifAvailable: true }, function (lock) {
      if (!lock) {
        say('Hop Rush is already open in another tab. Close that one to play here.', true);
        window.hoprushAlreadyOpen = true;
        return undefined;
      }
      start();
      return new Promise(function () {});
    });
  });

  addEventListener('pagehide', function () { if (Module.hoprushPersist && window.FS) Module.hoprushPersist(); });

  // --- audio -------------------------------------------------------------------------------
  function audioContext() { return Module.SDL2 && Module.SDL2.audioContext; }
  function unlockAudio() {
    var ctx = audioContext();
    if (ctx && ctx.state === 'suspended' && !document.hidden) ctx.resume();
  }
  ['pointerdown', 'touchstart', 'keydown'].forEach(function (ev) {
    addEventListener(ev, unlockAudio, { capture: true, passive: true });
  });
  document.addEventListener('visibilitychange', function () {
    var ctx = audioContext();
    if (!ctx) return;
    if (document.hidden) ctx.suspend(); else ctx.resume();
  });

  // --- full screen ---------------------------------------------------------------------------
  document.getElementById('fullscreen').addEventListener('click', function () {
    var el = document.documentElement;
    (el.requestFullscreen || el.webkitRequestFullscreen || function () {}).call(el);
    if (screen.orientation && screen.orientation.lock) screen.orientation.lock('portrait').catch(function () {});
  });
})();
