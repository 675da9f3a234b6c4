'use strict';
// Keeps the page working without a network once it has been loaded: every
// file it fetches is kept, and served from there when the network fails. The
// network comes first, so that a new build is never hidden behind an old one.
const kCache = 'kvupdate-page';
const kFiles = ['./', 'index.html', 'style.css', 'page.js', 'port_channel.js', 'timer_worker.js',
                'kvupdate.js', 'kvupdate.wasm', 'kvupdate-32.png', 'manifest.webmanifest'];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(kCache).then((cache) => cache.addAll(kFiles)));
});

self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') return;
  event.respondWith(fetch(event.request)
                        .then((response) => {
                          const copy = response.clone();
                          caches.open(kCache).then((cache) => cache.put(event.request, copy));
                          return response;
                        })
                        .catch(() => caches.match(event.request)));
});
