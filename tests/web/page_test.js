// The page in headless Chromium (software GL, touch screen, 360x640): it starts and draws
// the first course; level 1's scripted solution played with touches reaches the finish; the
// finish screen is on screen; a second tab says the game is already open and starts, with the
// saved "CompletedLeves", once the first one closes. Without WebGL the page says why. Then a
// phone (390x844 at pixel ratio 3, a notch): the safe area reaches the game, the page installs
// as an app, a full storage shows the "Not saving" strip and saves once there is room, the
// extra life's video pays, saves deleted under the game are written again, the installed page
// plays offline, and no control sits under the page's full-screen button (portrait and
// landscape). Prints the page's figures.
// Usage: node page_test.js BUILD_WEB_DIR/web [--keep DIR] | --measure [--cores 0-3]
'use strict';
const { spawn } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { Browser } = require('./cdp.js');
const { decodePng } = require('./png.js');

const root = path.resolve(__dirname, '..', '..');
const args = process.argv.slice(2);
const webDir = path.resolve(args[0] || path.join(root, 'build-web', 'web'));
const opt = (name) => { const i = args.indexOf(name); return i >= 0 ? args[i + 1] : undefined; };
const cores = opt('--cores');
const keep = opt('--keep');
// The play-through runs on a small phone's screen (fewer pixels for software GL to fill, so
// the frames come as often as the touches need); the frame rate is measured at 720x1280.
const W = 360, H = 640, FW = 720, FH = 1280;

let failures = 0;
function check(ok, what) {
  console.log(`${ok ? 'ok' : 'FAILED'}: ${what}`);
  if (!ok) failures++;
}

// The solution's lines as touches: a press of the run control holds the play field (or takes
// the tutorial's start button when it is up), a jump taps JUMP, quit ends.
function solution() {
  const text = fs.readFileSync(path.join(root, 'tests', 'scenarios', 'level1_solution.txt'), 'utf8');
  const out = [];
  for (const raw of text.split('\n')) {
    const line = raw.trim();
    if (!line || line.startsWith('#')) continue;
    const [t, cmd, arg] = line.split(/\s+/);
    if (cmd === 'call' && arg === 'PlayerMover.Button_Down') out.push({ t: +t, act: 'hold' });
    else if (cmd === 'call' && arg === 'PlayerMover.Jump_Btn') out.push({ t: +t, act: 'jump' });
    else if (cmd === 'quit') out.push({ t: +t, act: 'end' });
    else throw new Error(`the solution's line "${line}" has no touch`);
  }
  return out;
}

// The project's server on DIR (the page's folder by default), on a free port.
function serve(dir = webDir) {
  return new Promise((resolve, reject) => {
    const srv = spawn('python3', [path.join(root, 'scripts', 'serve-web.py'), dir, '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
    srv.on('error', reject);
    srv.stdout.on('data', (d) => {
      const m = /127\.0\.0\.1:(\d+)\//.exec(d.toString());
      if (m) resolve({ srv, url: `http://127.0.0.1:${m[1]}/` });
    });
  });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function locate(page, name) {
  const s = await page.eval(`Module.ccall('hoprush_locate', 'string', ['string'], [${JSON.stringify(name)}])`);
  if (!s) return null;
  const [x, y] = s.split(',').map(Number);
  return { x, y };
}
const gameTime = (page) => page.eval(`Module.ccall('hoprush_time', 'number', [], [])`);
const pref = (page, key) => page.eval(`Module.ccall('hoprush_pref', 'number', ['string', 'number'], [${JSON.stringify(key)}, -1])`);

// The solution as touches, each with the frame (game time) it must land on. A press on the
// play field is held until the next line; a release and a new press never share a frame (a
// release in the frame of a press would stop the runner again), so the release goes one frame
// before. A jump taps JUMP so that its release, which clicks, lands on the line's frame.
function touches() {
  const F = 1 / 60, out = [];
  let holding = false;
  for (const step of solution()) {
    if (step.act === 'hold') {
      if (holding) out.push({ at: step.t - F, type: 'touchEnd', on: 'PlayField' });
      out.push({ at: step.t, type: 'touchStart', on: 'PlayField' });
      holding = true;
    } else if (step.act === 'jump') {
      if (holding) out.push({ at: step.t - 2 * F, type: 'touchEnd', on: 'PlayField' });
      out.push({ at: step.t - F, type: 'touchStart', on: 'JumpButton' });
      out.push({ at: step.t, type: 'touchEnd', on: 'JumpButton' });
      holding = false;
    } else {
      if (holding) out.push({ at: step.t, type: 'touchEnd', on: 'PlayField' });
      break;
    }
  }
  return out;
}

async function play(page, shots) {
  let n = 0;
  const where = {};
  for (const t of touches()) {
    // The page runs 1/60 s per frame (?fixed) and is held before the touch's frame: a touch
    // sent then lands on the frame `t.at`, as a headless run's script line does, however
    // slowly the machine draws.
    const frame = Math.round(t.at * 60);
    await page.eval(`Module.ccall('hoprush_run_until_frame', null, ['number'], [${frame}])`);
    while ((await gameTime(page)) < t.at - 1 / 60 - 1e-9) await sleep(2);
    if (t.type === 'touchStart') {
      where[t.on] = await locate(page, t.on);
      if (!where[t.on]) throw new Error(`no ${t.on} shown at ${t.at.toFixed(3)} s`);
    }
    await page.touch(t.type, where[t.on].x, where[t.on].y);
    if (shots && t.type === 'touchStart') await page.screenshot(path.join(shots, `touch-${n++}.png`));
  }
  await page.eval(`Module.ccall('hoprush_run_until_frame', null, ['number'], [-1])`);
}

// How many frames a second the page shows over `ms`.
function fps(page, ms) {
  return page.eval(`new Promise((done) => { let n = 0; const t0 = performance.now();
    const f = () => { n++; if (performance.now() - t0 < ${ms}) requestAnimationFrame(f); else done(n * 1000 / (performance.now() - t0)); };
    requestAnimationFrame(f); })`);
}

function looksLikeAGame(file) {
  const img = decodePng(fs.readFileSync(file));
  const counts = new Map();
  for (let i = 0; i < img.data.length; i += 4 * 7) {
    const k = (img.data[i] >> 4) << 8 | (img.data[i + 1] >> 4) << 4 | (img.data[i + 2] >> 4);
    counts.set(k, (counts.get(k) || 0) + 1);
  }
  const total = [...counts.values()].reduce((a, b) => a + b, 0);
  const top = Math.max(...counts.values());
  return { width: img.width, height: img.height, colours: counts.size, top: top / total };
}

// The figures (--measure): start to first frame and frames per second of the real-time page
// at 720x1280 during the first course's run, the browser on the cores asked for.
// --size WxH (page pixels, default 720x1280) --scale R (pixel ratio) --fullres (no dynamic
// resolution) --settle S (seconds before the frame rate is taken, default 5). Then the bytes
// a first visit transfers, compressed and not, and its first frame over a 1.6 Mbit/s line.
async function measure(url) {
  const [mw, mh] = (opt('--size') || `${FW}x${FH}`).split('x').map(Number);
  const scale = +(opt('--scale') || 1);
  const settle = +(opt('--settle') || 5);
  const browser = await Browser.launch({ width: mw, height: mh, cores: cores || '0-3' });
  try {
    const page = await browser.newPage({ width: mw, height: mh, scale, mobile: true, touch: true });
    await page.navigate(`${url}?scene=1&seed=5&offline${args.includes('--fullres') ? '&fullres' : ''}`);
    await page.waitFor('window.Module && Module.hoprushFirstFrame > 0', 30000);
    const first = await page.eval('Module.hoprushFirstFrame');
    await sleep(settle * 1000);  // the count-down, then the tutorial over the running course
    const rate = await fps(page, 5000);
    const px = await page.eval(`Module.ccall('hoprush_scene_pixels', 'number', [], [])`);
    console.log(`figure: first frame ${first.toFixed(0)} ms after the page started; ${rate.toFixed(1)} frames/s at ` +
                `${mw * scale}x${mh * scale} on cores ${cores || '0-3'}; the 3D scene at ${px ? (px / 1e6).toFixed(2) + ' Mpx' : "the renderer's own count (a 540x960 phone's on a software GL)"}`);
  } finally {
    await browser.close();
  }
  for (const plain of [true, false]) {
    for (const slow of [false, true]) {
      const b = await Browser.launch({ width: 390, height: 844, cores: cores || '0-3' });
      try {
        const page = await b.newPage({ width: 390, height: 844, scale: 3, mobile: true, touch: true });
        await page.send('Network.enable');
        if (plain) await page.send('Network.setExtraHTTPHeaders', { headers: { 'Accept-Encoding': 'identity' } });
        if (slow) await page.send('Network.emulateNetworkConditions', { offline: false, latency: 100, downloadThroughput: 200000, uploadThroughput: 100000 });
        let bytes = 0;
        b.listeners.push((m) => { if (m.sessionId === page.sessionId && m.method === 'Network.loadingFinished') bytes += m.params.encodedDataLength; });
        await page.navigate(`${url}?scene=1&seed=5`);
        await page.waitFor('window.Module && Module.hoprushFirstFrame > 0', 300000);
        const first = await page.eval('Module.hoprushFirstFrame');
        await sleep(500);
        console.log(`figure: phone first visit, ${plain ? 'uncompressed' : 'compressed'}${slow ? ' over 1.6 Mbit/s' : ''}: ` +
                    `${(bytes / 1048576).toFixed(2)} MB transferred to the first frame, which came ${(first / 1000).toFixed(1)} s after the page started`);
      } finally {
        await b.close();
      }
    }
  }
}

// --- the phone: 390x844 at pixel ratio 3, touch, a notch of 47 px and a home bar of 34 px --------
const PW = 390, PH = 844, PR = 3, INSET = { top: 47, right: 0, bottom: 34, left: 0 };

async function tap(page, name, timeoutMs = 60000) {
  const end = Date.now() + timeoutMs;
  let at;
  while (!(at = await locate(page, name))) {
    if (Date.now() > end) throw new Error(`no ${name} shown within ${timeoutMs} ms`);
    await sleep(50);
  }
  await page.touch('touchStart', at.x, at.y);
  await sleep(60);
  await page.touch('touchEnd', at.x, at.y);
  return at;
}

// The game's buttons (or a test ad) under the page's full-screen button, with a finger's margin;
// "" when none is, "hidden" when the page has put the button away.
const underButton = (page) => page.eval(`(() => {
  const b = document.getElementById('fullscreen');
  if (b.hidden || getComputedStyle(b).display === 'none') return 'hidden';
  const r = b.getBoundingClientRect();
  return Module.ccall('hoprush_buttons_in', 'string', ['number', 'number', 'number', 'number'],
                      [r.left, r.top, r.right, r.bottom]) || '';
})()`);
const buttonRect = (page) => page.eval(`(() => { const r = document.getElementById('fullscreen').getBoundingClientRect();
  return [r.left, r.top, r.right, r.bottom]; })()`);

// The button's place is looked at four times a second: a screen that has just come up is
// checked once the page has had the time to move it.
async function buttonClear(page, where, inset = INSET) {
  await sleep(600);
  const under = await underButton(page);
  const r = await buttonRect(page);
  const size = await page.eval('[innerWidth, innerHeight]');
  const inside = under === 'hidden' || (r[1] >= inset.top && r[3] <= size[1] - inset.bottom);
  check(under === '' || under === 'hidden', `${where}: no control under the page's full-screen button (${under || 'none'})`);
  check(inside, `${where}: the page's button keeps clear of the notch and the home bar (${r.map((v) => v.toFixed(0)).join(',')})`);
}

// A storage that really fills: the browser's profile on a small file system of its own (root
// can mount one), filled up by another database of the page's until IndexedDB refuses; room
// comes back when that one is deleted. Null where no file system can be mounted.
function smallDisk() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'hoprush-small-disk-'));
  const r = require('child_process').spawnSync('mount', ['-t', 'tmpfs', '-o', 'size=64m', 'tmpfs', dir], { stdio: 'ignore' });
  if (r.status !== 0) {
    fs.rmSync(dir, { recursive: true, force: true });
    return null;
  }
  return { dir, remove: () => { require('child_process').spawnSync('umount', ['-l', dir]); fs.rmSync(dir, { recursive: true, force: true }); } };
}
const fillStorage = `new Promise((done) => {
  const r = indexedDB.open('filler', 1);
  r.onupgradeneeded = () => r.result.createObjectStore('x');
  r.onsuccess = () => {
    const db = r.result;
    let n = 0;
    const step = () => {
      const tx = db.transaction('x', 'readwrite');
      const chunk = new Uint8Array(2 << 20);
      crypto.getRandomValues(chunk.subarray(0, 65536));
      for (let i = 65536; i < chunk.length; i += 65536) chunk.copyWithin(i, 0, 65536), chunk[i] = n & 255, chunk[i + 1] = i >> 16;
      tx.objectStore('x').put(chunk, n++);
      tx.oncomplete = step;
      tx.onabort = () => { db.close(); done(tx.error ? tx.error.name : 'aborted'); };
    };
    step();
  };
  r.onerror = () => done(String(r.error));
})`;
const freeStorage = `new Promise((done) => { const r = indexedDB.deleteDatabase('filler'); r.onsuccess = r.onerror = () => done(true); })`;

async function phone(url, out) {
  const disk = smallDisk();
  if (!disk) console.log('note: no small file system could be mounted (not root?): the full storage is not tried');
  const browser = await Browser.launch({ width: PW, height: PH, cores, userDataDir: disk && disk.dir });
  try {
    const page = await browser.newPage({ width: PW, height: PH, scale: PR, mobile: true, touch: true, safeArea: INSET });
    // A script for the game, written into its file system before it starts: the game over that
    // offers the extra life (the levels unlocked: a saved value to find after the reload).
    await page.beforeLoad(`window.Module = { preRun: [function () {
      FS.writeFile('/tmp/lose.txt', '5 call UIManager.Unlock_All_Levels\\n6 call GameManager.Game_Over\\n'); }] };`);
    const t0 = Date.now();
    await page.navigate(`${url}?scene=1&seed=5`);
    await page.waitFor('window.Module && Module.hoprushFirstFrame > 0', 60000);
    const cold = await page.eval('Module.hoprushFirstFrame');
    console.log(`figure: phone ${PW}x${PH}@${PR}, first visit: first frame ${cold.toFixed(0)} ms after the page started (${Date.now() - t0} ms with the navigation)`);
    check(await page.eval('Module.hoprushOnline === navigator.onLine && navigator.onLine === true'),
          'the game takes the network state from the browser (online)');
    const inset = await page.eval('Module.hoprushSafeArea');
    check(JSON.stringify(inset) === JSON.stringify([INSET.top, INSET.right, INSET.bottom, INSET.left]),
          `the safe area goes to the game in its screen's (CSS) pixels (${inset})`);
    // The level's top buttons sit below the notch (a 120-unit button is about 43 px tall here).
    const menu = await page.waitFor(`Module.ccall('hoprush_locate', 'string', ['string'], ['MenuButton']) !== ''`, 20000)
      .then(() => locate(page, 'MenuButton'), () => null);
    check(menu && menu.y >= INSET.top + 20, `the level's menu button sits below the notch (${menu && menu.y.toFixed(1)} px, inset ${INSET.top})`);
    // Installed: the browser finds the manifest and the offline copy.
    await page.waitFor(`navigator.serviceWorker.getRegistration().then((r) => !!(r && r.active && r.active.state === 'activated'))`, 60000);
    const installErrors = await page.send('Page.getInstallabilityErrors');
    check(installErrors.installabilityErrors.length === 0,
          `installable as an app (${JSON.stringify(installErrors.installabilityErrors.map((e) => e.errorId))})`);
    // The tutorial comes at the end of the count-down; the run from now on has it seen.
    await page.waitFor(`Module.ccall('hoprush_pref', 'number', ['string', 'number'], ['FirstTime', 0]) === 1`, 60000);
    await page.waitFor('Module.hoprushWrites > 0', 20000);
    await buttonClear(page, 'the tutorial');

    // A full storage: the strip says so, and once there is room again the game saves.
    if (disk) console.log(`the storage filled up: ${await page.eval(fillStorage)}`);
    await page.navigate(`${url}?scene=1&seed=5&script=/tmp/lose.txt`);
    await page.waitFor('window.Module && Module.hoprushFirstFrame > 0', 60000);
    await buttonClear(page, 'a level');
    await page.waitFor(`Module.ccall('hoprush_pref', 'number', ['string', 'number'], ['CompletedLeves', 0]) === 13`, 60000);
    await page.waitFor(`/full/.test(Module.hoprushSaveProblem)`, 20000).catch(() => false);
    await sleep(300);
    await page.screenshot(path.join(out, 'phone-storage-full.png'));
    const problem = await page.eval('Module.hoprushSaveProblem');
    await buttonClear(page, 'the "Not saving" strip');
    if (disk) check(/^Not saving: the browser's storage is full/.test(problem), `a full storage shows the "Not saving" strip ("${problem.split('\n')[0]}")`);

    // The first game over shows the level-failed ad, then offers a life for a video: tapped,
    // watched to the end, it pays.
    const adOnScreen = `Module.ccall('hoprush_buttons_in', 'string', ['number', 'number', 'number', 'number'], [0, 0, 1e5, 1e5]).split(',').includes('Ad')`;
    await page.waitFor(adOnScreen, 30000).catch(() => false);
    await buttonClear(page, 'the level-failed ad');
    await page.waitFor(`!(${adOnScreen}) && Module.ccall('hoprush_locate', 'string', ['string'], ['GetLifePanel/GetLifeButton']) !== ''`, 60000);
    await buttonClear(page, 'the game over');
    await tap(page, 'GetLifePanel/GetLifeButton');
    const adShown = await page.waitFor(adOnScreen, 20000).catch(() => false);
    check(adShown, 'the extra life\'s test video is on screen');
    await page.screenshot(path.join(out, 'phone-video.png'));
    await buttonClear(page, 'the test video');
    await page.waitFor(`Module.ccall('hoprush_pref', 'number', ['string', 'number'], ['RewardWacthed', -1]) === 1`, 30000).catch(() => false);
    const back = await page.waitFor(`Module.ccall('hoprush_locate', 'string', ['string'], ['GameOnScreen/JumpButton']) !== '' &&
      Module.ccall('hoprush_locate', 'string', ['string'], ['GameOverMenu']) === ''`, 20000).catch(() => false);
    check(back && (await pref(page, 'RewardWacthed')) === 1, 'the watched video pays the extra life: the run goes on');

    // Room again: the game saves within its retry, the strip goes.
    await page.eval(freeStorage);
    const saved = await page.waitFor(`Module.hoprushSaveProblem === '' && Module.hoprushWrites > 0`, 30000).catch(() => false);
    check(saved, 'once there is room the game saves again and the strip goes');

    // The saved progress deleted under the running game (site data cleared): it writes it again.
    const writes = await page.eval('Module.hoprushWrites');
    await page.send('Storage.clearDataForOrigin', { origin: url.replace(/\/$/, ''), storageTypes: 'indexeddb' });
    const rewritten = await page.waitFor(`Module.hoprushWrites > ${writes} && Module.hoprushSaveProblem === ''`, 30000).catch(() => false);
    check(rewritten, 'the saved progress deleted while the game runs is written again at once');

    // Offline, the installed page plays: the server is gone and the network off.
    await page.send('Network.enable');
    await page.send('Network.emulateNetworkConditions', { offline: true, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
    phone.stopServer();
    const t1 = Date.now();
    await page.navigate(`${url}?scene=1&seed=5`);
    const offlineStart = await page.waitFor('window.Module && Module.hoprushFirstFrame > 0 && Module.hoprushFirstFrame', 60000).catch(() => 0);
    check(offlineStart > 0, 'offline, the installed page starts from its offline copy');
    if (offlineStart) {
      console.log(`figure: phone, from the service worker (offline): first frame ${offlineStart.toFixed(0)} ms after the page started (${Date.now() - t1} ms with the reload)`);
      const t = await gameTime(page);
      await page.waitFor(`Module.ccall('hoprush_time', 'number', [], []) > ${t + 2}`, 30000);
      check(await page.eval('Module.hoprushOnline === false && navigator.onLine === false'), 'offline, the page knows it is offline');
    const offlineAds = await page.eval(`Module.ccall('hoprush_buttons_in', 'string', ['number', 'number', 'number', 'number'], [0, 0, 1e5, 1e5])`);
    check(!/Ad|Banner/.test(offlineAds), `offline, no ad is shown (${offlineAds})`);
      const levels = await pref(page, 'CompletedLeves');
      check(levels === 13, `what was won while the storage was full is there after the reload ("CompletedLeves" ${levels})`);
      await page.screenshot(path.join(out, 'phone-offline.png'));
      const look = looksLikeAGame(path.join(out, 'phone-offline.png'));
      check(look.colours > 40 && look.top < 0.6, `offline, the game plays on screen (${look.colours} colours)`);
    }

    // Landscape: the button stays off JUMP.
    await page.resize(PH, PW, PR);
    await buttonClear(page, 'landscape');
  } finally {
    await browser.close();
    if (disk) disk.remove();
  }
}

// --- an update of the installed page: never two builds' files -----------------------------------
// A copy of the page is served; after its first visit a second build is put there in two steps:
// first the new service worker with an old file still on the server (a half-done upload: its
// install must fail, the page plays on the first build), then the rest. The new build waits
// while the page runs, and the next start (the tab closed and opened again) is it, whole.
async function update(out) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'hoprush-update-'));
  for (const f of fs.readdirSync(webDir))
    if (!/\.(br|gz)$/.test(f)) fs.copyFileSync(path.join(webDir, f), path.join(dir, f));
  const { srv, url } = await serve(dir);
  const browser = await Browser.launch({ width: W, height: H, cores });
  try {
    let page = await browser.newPage({ width: W, height: H, mobile: true, touch: true });
    const build = () => page.eval(`document.documentElement.getAttribute('data-build') || '1'`);
    const started = async () => {
      await page.navigate(`${url}?scene=0&seed=5&offline`);
      await page.waitFor('window.Module && Module.hoprushFirstFrame > 0', 60000);
    };
    await started();
    await page.waitFor(`navigator.serviceWorker.getRegistration().then((r) => !!(r && r.active && r.active.state === 'activated'))`, 60000);
    const oldVersion = await page.eval('caches.keys().then((k) => k.join(","))');

    // Build 2: another index.html, and the service worker listing it.
    const html = fs.readFileSync(path.join(dir, 'index.html'), 'utf8').replace('<html lang="en">', '<html lang="en" data-build="2">');
    const sw = fs.readFileSync(path.join(dir, 'sw.js'), 'utf8');
    const m = /const BUILD = (\{.*\});\n/.exec(sw);
    const list = JSON.parse(m[1]);
    list.files['index.html'] = { bytes: Buffer.byteLength(html), sha256: require('crypto').createHash('sha256').update(html).digest('hex') };
    list.version = 'update-test-2';
    fs.writeFileSync(path.join(dir, 'sw.js'), sw.replace(m[1], JSON.stringify(list)));
    // Half uploaded: the new worker is there, its index.html not yet.
    await started();
    const halfway = await page.eval(`navigator.serviceWorker.getRegistration().then((r) => r.update().then(() => 'installed', (e) => 'refused: ' + e.message))
      .then((how) => new Promise((done) => setTimeout(() => navigator.serviceWorker.getRegistration().then((r) => done([how, !!r.waiting, !!r.installing])), 1500)))`);
    check(!halfway[1] && (await build()) === '1', `a half-uploaded update is not installed (${halfway[0]}); the page plays the first build`);
    // The rest arrives: the update installs and waits while the page runs.
    fs.writeFileSync(path.join(dir, 'index.html'), html);
    await page.eval('navigator.serviceWorker.getRegistration().then((r) => r.update()).catch(() => 0)');
    const waiting = await page.waitFor('navigator.serviceWorker.getRegistration().then((r) => !!r.waiting)', 30000).catch(() => false);
    check(waiting && (await build()) === '1', 'the whole update installs and waits while the first build runs');
    // The next start takes it, before anything of the game loads (the tab closed and opened
    // again, as a phone's app is).
    await browser.send('Target.closeTarget', { targetId: page.targetId });
    page = await browser.newPage({ width: W, height: H, mobile: true, touch: true });
    await started();
    const now = await build();
    const caches = await page.eval('caches.keys().then((k) => k.join(","))');
    check(now === '2' && caches === 'hoprush-update-test-2', `the next start runs the new build only (build ${now}; caches ${caches}, were ${oldVersion})`);
  } finally {
    await browser.close();
    srv.kill();
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// IndexedDB refused (the browser's site settings, a private window that keeps nothing): the
// game plays and its strip says that nothing is saved. The refusal is the one such a browser
// gives (indexedDB.open throws a SecurityError), made in the page before it starts.
async function refused(url, out) {
  const browser = await Browser.launch({ width: W, height: H, cores });
  try {
    const page = await browser.newPage({ width: W, height: H, scale: 2, mobile: true, touch: true });
    await page.beforeLoad(`IDBFactory.prototype.open = function () {
      throw new DOMException('The user denied permission to access the database.', 'SecurityError'); };`);
    await page.navigate(`${url}?scene=1&seed=5&offline&noworker`);
    await page.waitFor('window.Module && Module.hoprushFirstFrame > 0', 60000);
    const t = await gameTime(page);
    await page.waitFor(`Module.ccall('hoprush_time', 'number', [], []) > ${t + 1}`, 30000);
    const problem = await page.eval('Module.hoprushSaveProblem');
    check(/^Not saving: this browser keeps no saved games/.test(problem), `IndexedDB refused: the game plays and shows the strip ("${problem.split('\n')[0]}")`);
    await page.screenshot(path.join(out, 'refused.png'));
    await buttonClear(page, 'IndexedDB refused, 360x640 at 2', { top: 0, bottom: 0 });
  } finally {
    await browser.close();
  }
}

async function main() {
  for (const f of ['index.html', 'index.js', 'index.wasm', 'index.data'])
    if (!fs.existsSync(path.join(webDir, f))) throw new Error(`${webDir}/${f} is missing: build with scripts/build-web.sh`);
  const out = keep || fs.mkdtempSync(path.join(os.tmpdir(), 'hoprush-page-'));
  fs.mkdirSync(out, { recursive: true });
  const { srv, url } = await serve();
  if (args.includes('--measure')) {
    try { await measure(url); } finally { srv.kill(); }
    return;
  }
  const browser = args.includes('--phone-only') || args.includes('--update-only') ? null : await Browser.launch({ width: W, height: H, cores });
  if (browser) try {
    const page = await browser.newPage({ width: W, height: H, mobile: true, touch: true });
    const address = `${url}?scene=1&seed=5&offline&fixed`;
    await page.navigate(address);
    await page.waitFor('window.Module && Module.hoprushFirstFrame > 0', 30000);
    const first = await page.eval('Module.hoprushFirstFrame');
    // A first visit shows the tutorial once the count-down ends and saves that it did: the
    // page is reloaded and the course played without it, as the solution expects.
    await page.waitFor(`Module.ccall('hoprush_pref', 'number', ['string', 'number'], ['FirstTime', 0]) === 1`, 60000);
    await page.waitFor('Module.hoprushWrites > 0', 10000);
    await page.reload();
    await page.waitFor('window.Module && Module.hoprushFirstFrame > 0', 30000);
    check((await pref(page, 'FirstTime')) === 1, 'the tutorial seen is saved across a reload');
    console.log(`page start to first frame: ${first.toFixed(0)} ms (a figure, not checked)`);
    const size = await page.eval('[Module.canvas.width, Module.canvas.height, devicePixelRatio]');
    check(size[0] === Math.round(W * size[2]) && size[1] === Math.round(H * size[2]),
          `the canvas fills the screen at its pixel ratio (${size.join(' x ')})`);

    await play(page, keep);
    await page.waitFor(`Module.ccall('hoprush_pref', 'number', ['string', 'number'], ['CompletedLeves', -1]) >= 1`, 60000)
      .catch(async (e) => {
        await page.screenshot(path.join(out, 'no-finish.png'));
        throw new Error(`the runner did not reach the finish (game time ${await gameTime(page)} s; see ${out}/no-finish.png)`);
      });
    check(true, 'the touches took the runner to the finish: "CompletedLeves" is 1');
    await page.waitFor('Module.hoprushWrites > 0 && !document.hidden', 10000);
    await sleep(1500);  // the finish screen comes up
    const shot = path.join(out, 'finish.png');
    await page.screenshot(shot);
    const look = looksLikeAGame(shot);
    check(look.width === W && look.height === H && look.colours > 40 && look.top < 0.6,
          `the finish screenshot shows the game (${look.width}x${look.height}, ${look.colours} colours, largest ${(look.top * 100).toFixed(0)} %)`);

    // A second tab while the first one plays: it says so and does not start, until the first
    // one closes; then it plays, with the first one's saved progress.
    const second = await browser.newPage({ width: W, height: H, mobile: true, touch: true });
    await second.navigate(address);
    await second.waitFor('window.hoprushAlreadyOpen === true', 10000).catch(() => false);
    await sleep(500);
    check((await second.eval('window.hoprushAlreadyOpen === true && Module.hoprushFirstFrame === 0')),
          'a second tab says the game is already open and does not start');
    await second.screenshot(path.join(out, 'second-tab.png'));
    await browser.send('Target.closeTarget', { targetId: page.targetId });
    const admitted = await second.waitFor('window.Module && Module.hoprushFirstFrame > 0', 30000).catch(() => false);
    check(admitted, 'once the first tab closes, the second one starts');
    const completed = admitted ? await pref(second, 'CompletedLeves') : -1;
    check(completed === 1, `the second tab has the first one's saved "CompletedLeves" (${completed})`);
    if (failures) console.log(second.console.slice(-30).join('\n'));
  } finally {
    await browser.close();
  }
  try {
    // Without WebGL the page says why, instead of loading for good.
    const plain = await Browser.launch({ width: W, height: H, cores, args: ['--disable-3d-apis'] });
    try {
      const page = await plain.newPage({ width: W, height: H, mobile: true, touch: true });
      await page.navigate(url);
      const said = await page.waitFor(`document.querySelector('#status .text').textContent`, 10000);
      check(/cannot draw 3D/.test(said) && !(await page.eval('!!window.Module && !!Module.calledRun')),
            `without WebGL the page says why ("${said}")`);
    } finally {
      await plain.close();
    }
    await update(out);
    await refused(url, out);
    if (args.includes('--update-only')) return;
    phone.stopServer = () => srv.kill();
    await phone(url, out);
  } finally {
    srv.kill();
    if (!keep) fs.rmSync(out, { recursive: true, force: true });
  }
  if (failures) {
    console.log(`page test: ${failures} check(s) failed`);
    process.exit(1);
  }
  console.log('page test: all checks passed');
}

main().catch((e) => {
  console.error(`page test: ${e.stack || e}`);
  process.exit(1);
});
