// The page in headless Chromium (software GL, touch screen, 720x1280): it starts and draws
// the first course; level 1's scripted solution played with touches reaches the finish; the
// finish screen is on screen; after a reload the saved "CompletedLeves" is there; a second tab
// says the game is already open and does not start. Prints the page's figures.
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

function serve() {
  return new Promise((resolve, reject) => {
    const srv = spawn('python3', [path.join(root, 'scripts', 'serve-web.py'), webDir, '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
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
    // The page runs 1/60 s per frame (?fixed): a touch sent once the frame before has run
    // lands on the frame `t.at`, as a headless run's script line does.
    while ((await gameTime(page)) < t.at - 1 / 60 - 1e-9) await sleep(2);
    if (t.type === 'touchStart') {
      where[t.on] = await locate(page, t.on);
      if (!where[t.on]) throw new Error(`no ${t.on} shown at ${t.at.toFixed(3)} s`);
    }
    await page.touch(t.type, where[t.on].x, where[t.on].y);
    if (shots && t.type === 'touchStart') await page.screenshot(path.join(shots, `touch-${n++}.png`));
  }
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
async function measure(url) {
  const browser = await Browser.launch({ width: FW, height: FH, cores: cores || '0-3' });
  try {
    const page = await browser.newPage({ width: FW, height: FH, mobile: true, touch: true });
    await page.navigate(`${url}?scene=1&seed=5&offline`);
    await page.waitFor('Module.hoprushFirstFrame > 0', 30000);
    const first = await page.eval('Module.hoprushFirstFrame');
    await sleep(5000);  // the count-down, then the tutorial over the running course
    const rate = await fps(page, 5000);
    console.log(`figure: first frame ${first.toFixed(0)} ms after the page started; ${rate.toFixed(1)} frames/s at ${FW}x${FH} on cores ${cores || '0-3'}`);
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
  const browser = await Browser.launch({ width: W, height: H, cores });
  try {
    const page = await browser.newPage({ width: W, height: H, mobile: true, touch: true });
    const address = `${url}?scene=1&seed=5&offline&fixed`;
    await page.navigate(address);
    await page.waitFor('Module.hoprushFirstFrame > 0', 30000);
    const first = await page.eval('Module.hoprushFirstFrame');
    // A first visit shows the tutorial once the count-down ends and saves that it did: the
    // page is reloaded and the course played without it, as the solution expects.
    await page.waitFor(`Module.ccall('hoprush_pref', 'number', ['string', 'number'], ['FirstTime', 0]) === 1`, 60000);
    await page.waitFor('Module.hoprushWrites > 0', 10000);
    await page.reload();
    await page.waitFor('Module.hoprushFirstFrame > 0', 30000);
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

    // A second tab while the first one plays: it says so and never starts.
    const second = await browser.newPage({ width: W, height: H, mobile: true, touch: true });
    await second.navigate(address);
    await second.waitFor('window.hoprushAlreadyOpen === true', 10000).catch(() => false);
    await sleep(500);
    check((await second.eval('window.hoprushAlreadyOpen === true && Module.hoprushFirstFrame === 0')),
          'a second tab says the game is already open and does not start');
    await second.screenshot(path.join(out, 'second-tab.png'));
    await browser.send('Target.closeTarget', { targetId: second.targetId });

    // The saved progress is there after a reload.
    await page.reload();
    await page.waitFor('Module.hoprushFirstFrame > 0', 30000);
    const completed = await pref(page, 'CompletedLeves');
    check(completed === 1, `after a reload the saved "CompletedLeves" is ${completed}`);
    if (failures) console.log(page.console.slice(-30).join('\n'));
  } finally {
    await browser.close();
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
