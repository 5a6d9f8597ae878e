// The page's start, before the game's own script: a browser without WebGL 2 is told so at
// once; an update of the game that the service worker installed meanwhile is asked for before
// anything of the game loads (one build's files, never two); then the game's data and
// WebAssembly are fetched with a progress bar over the download, and index.js is started on
// them. The build's file list (names, sizes, hashes) is written into this file by the build.
(function () {
  'use strict';
  var BUILD = /*@BUILD@*/{ version: 'dev', files: {} };
  window.hoprushBuild = BUILD;

  var status = document.getElementById('status');
  var text = status.querySelector('.text');
  var detail = status.querySelector('.detail');
  var fill = status.querySelector('.fill');
  // The page's word to the player: a heading, a line under it; `stays`: a message, no bar.
  window.hoprushSay = function (heading, more, stays) {
    text.textContent = heading;
    detail.textContent = more || '';
    status.className = stays ? 'message' : '';
  };
  var say = window.hoprushSay;

  // --- no WebGL 2: say why, load nothing ------------------------------------------------------
  function webglProblem() {
    var why = '';
    try {
      var c = document.createElement('canvas');
      c.addEventListener('webglcontextcreationerror', function (e) { why = e.statusMessage || why; });
      var gl = c.getContext('webgl2');
      if (gl) {
        var lose = gl.getExtension('WEBGL_lose_context');
        if (lose) lose.loseContext();
        return '';
      }
      return why || (window.WebGL2RenderingContext ? 'WebGL 2 is turned off or blocked here'
                                                  : 'this browser has no WebGL 2');
    } catch (e) {
      return String(e && e.message || e);
    }
  }
  var noGl = webglProblem();
  if (noGl) {
    window.hoprushNoWebGL = noGl;
    say('Hop Rush cannot start: the browser cannot draw 3D here',
        noGl + '. Turn on hardware acceleration (graphics) in the browser\'s settings, or try another browser.', true);
    return;
  }

  // --- the service worker: an update waiting is taken now, before the game loads ----------------
  var worker = 'serviceWorker' in navigator && location.protocol !== 'file:' && !/[?&]noworker\b/.test(location.search);
  window.hoprushRegisterWorker = function () {
    if (!worker) return Promise.resolve(null);
    return navigator.serviceWorker.register('sw.js').catch(function (e) {
      console.warn('hoprush: no offline copy: the service worker did not register: ' + e);
      return null;
    });
  };
  function takeUpdate() {
    if (!worker || !navigator.serviceWorker.controller) return Promise.resolve(false);
    return navigator.serviceWorker.getRegistration().then(function (reg) {
      if (!reg || !reg.waiting) return false;
      console.log('hoprush: a new build is installed; switching to it before the game loads');
      return new Promise(function (done) {
        navigator.serviceWorker.addEventListener('controllerchange', function () { done(true); });
        reg.waiting.postMessage('activate');
        setTimeout(function () { done(false); }, 2000);  // it did not take over: play what is here
      });
    }).catch(function () { return false; });
  }

  // --- the download, with a progress bar --------------------------------------------------------
  var want = {}, got = {};
  function progress() {
    var a = 0, b = 0;
    Object.keys(want).forEach(function (k) { a += Math.min(got[k] || 0, want[k]); b += want[k]; });
    if (!b) return;
    fill.style.width = (100 * a / b).toFixed(1) + '%';
    detail.textContent = (a / 1048576).toFixed(1) + ' of ' + (b / 1048576).toFixed(1) + ' MB';
    window.hoprushLoaded = a / b;
  }
  // A response whose body counts into the bar as it arrives (decoded bytes, against the build's
  // sizes: a compressed transfer counts the same).
  function counted(name) {
    var known = BUILD.files[name] && BUILD.files[name].bytes;
    return fetch(name, { credentials: 'same-origin' }).then(function (res) {
      if (!res.ok) throw new Error(name + ': ' + res.status + ' ' + res.statusText);
      want[name] = known || +res.headers.get('Content-Length') || 0;
      got[name] = 0;
      if (!res.body || typeof ReadableStream === 'undefined') return res;
      var reader = res.body.getReader();
      var body = new ReadableStream({
        pull: function (ctl) {
          return reader.read().then(function (r) {
            if (r.done) { ctl.close(); return; }
            got[name] += r.value.byteLength;
            progress();
            ctl.enqueue(r.value);
          });
        },
      });
      return new Response(body, { status: res.status, headers: res.headers });
    });
  }
  function failed(what, e) {
    console.error('hoprush: ' + what + ': ' + e);
    say('Hop Rush could not load', (navigator.onLine === false ? 'You are offline. ' : '') +
        'The game\'s files did not arrive (' + what + '). Reload the page to try again.', true);
  }

  var Module = window.Module = window.Module || {};
  function start() {
    say('Loading\u2026', '', false);
    // The WebAssembly compiles while the data still arrives.
    var compiled = counted('index.wasm').then(function (res) {
      if (WebAssembly.compileStreaming && /application\/wasm/.test(res.headers.get('Content-Type') || ''))
        return WebAssembly.compileStreaming(res);
      return res.arrayBuffer().then(function (b) { return WebAssembly.compile(b); });
    });
    compiled.catch(function (e) { failed('index.wasm', e); });
    Module.instantiateWasm = function (imports, receive) {
      compiled.then(function (module) {
        return WebAssembly.instantiate(module, imports).then(function (instance) { receive(instance, module); });
      }).catch(function (e) { failed('index.wasm', e); });
      return {};
    };
    counted('index.data').then(function (res) { return res.arrayBuffer(); }).then(function (data) {
      // The data package takes what is already here instead of fetching it again.
      Module.getPreloadedPackage = function (name) {
        if (!/index\.data$/.test(name)) return null;
        var d = data;
        data = null;
        return d;
      };
      var s = document.createElement('script');
      s.src = 'index.js';
      s.onerror = function () { failed('index.js', 'it did not load'); };
      document.body.appendChild(s);
    }).catch(function (e) { failed('index.data', e); });
  }

  // Where the browser does not let the waiting build take over now, this start plays the build
  // it has, whole, and the new one follows once the tab has closed.
  takeUpdate().then(function (switched) {
    if (switched) location.reload();  // the new build, from the start
    else start();
  });
})();
