// A small client of Chromium's DevTools protocol over --remote-debugging-pipe (no WebSocket
// library needed): launch a headless Chromium with software GL, open pages, send commands,
// wait for events.
'use strict';
const { spawn } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

class Browser {
  // opts: { width, height, cores (taskset list like "0-3"), userDataDir, args (more switches) }
  static async launch(opts = {}) {
    const dir = opts.userDataDir || fs.mkdtempSync(path.join(os.tmpdir(), 'hoprush-chromium-'));
    const args = [
      '--headless=new', '--remote-debugging-pipe', '--no-sandbox', '--no-first-run', '--no-default-browser-check',
      '--disable-gpu-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist',
      '--disable-background-timer-throttling', '--disable-renderer-backgrounding', '--autoplay-policy=no-user-gesture-required',
      '--disable-extensions', '--mute-audio', `--user-data-dir=${dir}`,
      `--window-size=${opts.width || 720},${opts.height || 1280}`, ...(opts.args || []), 'about:blank',
    ];
    let cmd = opts.chromium || process.env.CHROMIUM || '/usr/bin/chromium';
    let argv = args;
    if (opts.cores) {
      argv = ['-c', opts.cores, cmd, ...args];
      cmd = 'taskset';
    }
    const proc = spawn(cmd, argv, { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
    proc.stderr.on('data', () => {});
    const b = new Browser(proc, dir, !opts.userDataDir);
    await b.send('Target.setDiscoverTargets', { discover: true });
    return b;
  }

  constructor(proc, dir, ownDir) {
    this.proc = proc;
    this.dir = dir;
    this.ownDir = ownDir;
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = [];
    this.exited = false;
    let buf = Buffer.alloc(0);
    proc.stdio[4].on('data', (chunk) => {
      buf = Buffer.concat([buf, chunk]);
      let i;
      while ((i = buf.indexOf(0)) >= 0) {
        const msg = JSON.parse(buf.subarray(0, i).toString('utf8'));
        buf = buf.subarray(i + 1);
        this.dispatch(msg);
      }
    });
    proc.on('exit', () => {
      this.exited = true;
      for (const [, p] of this.pending) p.reject(new Error('the browser exited'));
      this.pending.clear();
    });
  }

  dispatch(msg) {
    if (msg.id && this.pending.has(msg.id)) {
      const p = this.pending.get(msg.id);
      this.pending.delete(msg.id);
      if (msg.error) p.reject(new Error(`${p.method}: ${msg.error.message}`));
      else p.resolve(msg.result);
      return;
    }
    for (const l of this.listeners.slice()) l(msg);
  }

  send(method, params = {}, sessionId) {
    const id = this.nextId++;
    const msg = { id, method, params };
    if (sessionId) msg.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject, method });
      this.proc.stdio[3].write(JSON.stringify(msg) + '\0');
    });
  }

  // Resolves with the first event `method` (of `sessionId`) that `pred` accepts.
  waitEvent(method, sessionId, pred = () => true, timeoutMs = 30000) {
    return new Promise((resolve, reject) => {
      const t = setTimeout(() => { done(); reject(new Error(`no ${method} within ${timeoutMs} ms`)); }, timeoutMs);
      const l = (msg) => {
        if (msg.method === method && (!sessionId || msg.sessionId === sessionId) && pred(msg.params)) {
          done();
          resolve(msg.params);
        }
      };
      const done = () => { clearTimeout(t); this.listeners = this.listeners.filter((x) => x !== l); };
      this.listeners.push(l);
    });
  }

  async newPage(opts = {}) {
    const { targetId } = await this.send('Target.createTarget', { url: 'about:blank' });
    const { sessionId } = await this.send('Target.attachToTarget', { targetId, flatten: true });
    const page = new Page(this, targetId, sessionId);
    await page.send('Page.enable');
    await page.send('Runtime.enable');
    if (opts.width) {
      await page.send('Emulation.setDeviceMetricsOverride', {
        width: opts.width, height: opts.height, deviceScaleFactor: opts.scale || 1, mobile: !!opts.mobile,
      });
    }
    if (opts.touch) await page.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 1 });
    // A phone's notch and home bar: what CSS env(safe-area-inset-*) gives (CSS pixels).
    if (opts.safeArea) await page.send('Emulation.setSafeAreaInsetsOverride', { insets: opts.safeArea });
    return page;
  }

  async close() {
    if (!this.exited) {
      try { await Promise.race([this.send('Browser.close'), new Promise((r) => setTimeout(r, 3000))]); } catch (e) { /* gone */ }
      if (!this.exited) this.proc.kill('SIGKILL');
    }
    if (this.ownDir) {
      await new Promise((r) => setTimeout(r, 200));
      try { fs.rmSync(this.dir, { recursive: true, force: true, maxRetries: 5 }); } catch (e) { /* left for the system */ }
    }
  }
}

class Page {
  constructor(browser, targetId, sessionId) {
    this.browser = browser;
    this.targetId = targetId;
    this.sessionId = sessionId;
    this.console = [];
    browser.listeners.push((msg) => {
      if (msg.sessionId !== sessionId) return;
      if (msg.method === 'Runtime.consoleAPICalled')
        this.console.push(msg.params.args.map((a) => (a.value !== undefined ? a.value : a.description)).join(' '));
      if (msg.method === 'Runtime.exceptionThrown') this.console.push('exception: ' + JSON.stringify(msg.params.exceptionDetails));
    });
  }
  send(method, params) { return this.browser.send(method, params, this.sessionId); }

  async navigate(url) {
    const loaded = this.browser.waitEvent('Page.loadEventFired', this.sessionId);
    await this.send('Page.navigate', { url });
    await loaded;
  }
  async reload() {
    const loaded = this.browser.waitEvent('Page.loadEventFired', this.sessionId);
    await this.send('Page.reload', { ignoreCache: true });
    await loaded;
  }

  // Runs `source` in every document this page loads, before the page's own scripts.
  beforeLoad(source) { return this.send('Page.addScriptToEvaluateOnNewDocument', { source }); }

  // The page's screen: size, pixel ratio, and (mobile) whether it is a phone's.
  resize(width, height, scale, mobile = true) {
    return this.send('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: scale, mobile });
  }

  async eval(expr) {
    const r = await this.send('Runtime.evaluate', { expression: expr, returnByValue: true, awaitPromise: true });
    if (r.exceptionDetails) throw new Error(`${expr}: ${r.exceptionDetails.exception ? r.exceptionDetails.exception.description : r.exceptionDetails.text}`);
    return r.result.value;
  }

  // Polls `expr` until it is truthy; returns its value.
  async waitFor(expr, timeoutMs = 30000, everyMs = 20) {
    const end = Date.now() + timeoutMs;
    for (;;) {
      const v = await this.eval(expr);
      if (v) return v;
      if (Date.now() > end) throw new Error(`timed out waiting for ${expr}`);
      await new Promise((r) => setTimeout(r, everyMs));
    }
  }

  touch(type, x, y) {
    return this.send('Input.dispatchTouchEvent', {
      type, touchPoints: type === 'touchEnd' ? [] : [{ x, y, id: 1, radiusX: 4, radiusY: 4, force: 1 }],
    });
  }

  async screenshot(file) {
    const r = await this.send('Page.captureScreenshot', { format: 'png' });
    fs.writeFileSync(file, Buffer.from(r.data, 'base64'));
  }
}

module.exports = { Browser, Page };
