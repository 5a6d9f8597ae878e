// The game's offline copy. Each build has a cache of its own ("hoprush-" + its version) that
// holds every file of that build, checked against the hashes the build wrote here: a file of
// another build (a server half-way through an update) fails the install, which the browser
// tries again later, so a cache never mixes two builds. The page is served from the cache of
// the active build; a newer build installs beside it and waits until no page runs the old one
// (the page also asks for it at its start, before it loads anything of the game: boot.js).
'use strict';
const BUILD = /*@BUILD@*/{ version: 'dev', files: {} };
const CACHE = 'hoprush-' + BUILD.version;
const scope = new URL(self.registration ? self.registration.scope : self.location.href);

function hex(buf) {
  return Array.from(new Uint8Array(buf), (b) => b.toString(16).padStart(2, '0')).join('');
}

async function precache() {
  const cache = await caches.open(CACHE);
  for (const [name, want] of Object.entries(BUILD.files)) {
    const url = new URL(name, scope).href;
    // The browser's HTTP cache may answer (the page has just fetched the same files); the
    // hash says whether it is this build's file.
    const res = await fetch(url, { cache: 'no-cache', credentials: 'same-origin' });
    if (!res.ok) throw new Error(`${name}: ${res.status}`);
    const body = await res.arrayBuffer();
    const got = hex(await crypto.subtle.digest('SHA-256', body));
    if (got !== want.sha256) throw new Error(`${name} is not this build's file (a newer one on the server?)`);
    const headers = new Headers(res.headers);
    headers.delete('Content-Encoding');
    headers.set('Content-Length', String(body.byteLength));
    await cache.put(url, new Response(body, { status: 200, headers }));
  }
}

self.addEventListener('install', (event) => {
  event.waitUntil(precache().catch(async (e) => {
    await caches.delete(CACHE);
    throw e;
  }));
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const key of await caches.keys())
      if (key.startsWith('hoprush-') && key !== CACHE) await caches.delete(key);
  })());
});

// The page takes a waiting build at its start.
self.addEventListener('message', (event) => {
  if (event.data === 'activate') self.skipWaiting();
});

self.addEventListener('fetch', (event) => {
  const req = event.request;
  if (req.method !== 'GET') return;
  const url = new URL(req.url);
  if (url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) return;
  const rel = url.pathname.slice(scope.pathname.length) || 'index.html';
  const name = req.mode === 'navigate' && !BUILD.files[rel] ? 'index.html' : rel;
  if (!BUILD.files[name]) return;  // not the game's: the network's
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    const hit = await cache.match(new URL(name, scope).href);
    return hit || fetch(req);
  })());
});
