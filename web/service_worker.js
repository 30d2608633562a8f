// The site's service worker: keeps one version of the whole site, so that
// after one visit the page loads and crops with no network at all. Each build
// names its version and its files here (the build fills in both): a new
// version is fetched whole before it takes over, and the old one is dropped,
// so the script and its WebAssembly always come from the same build.
'use strict';

const VERSION = '@SITE_VERSION@';
const FILES = ['./', @SITE_FILES@];

self.addEventListener('install', e => {
  e.waitUntil(caches.open(VERSION)
                  .then(cache => cache.addAll(FILES.map(f => new Request(f, {cache: 'reload'}))))
                  .then(() => self.skipWaiting()));
});

self.addEventListener('activate', e => {
  e.waitUntil(caches.keys()
                  .then(keys => Promise.all(keys.filter(k => k !== VERSION).map(k => caches.delete(k))))
                  .then(() => self.clients.claim()));
});

self.addEventListener('fetch', e => {
  if (e.request.method !== 'GET') return;
  e.respondWith(caches.open(VERSION)
                    .then(cache => cache.match(e.request, {ignoreSearch: true}))
                    .then(cached => cached || fetch(e.request)));
});
