'use strict';
// Keeps the page working without a network once it has been loaded: every
// file it fetches is kept, and served from there when the network fails. The
// network comes first, so that a new build is never hidden behind an old one:
// nor behind the browser's HTTP cache, which a static server's files may stay
// fresh in for hours, so each fetch asks the server whether its copy is current.
const kCache = 'kvupdate-page';
const kFiles = ['./', 'index.html', 'style.css', 'page.js', 'port_channel.js', 'timer_worker.js',
                'kvupdate.js', 'kvupdate.wasm', 'kvupdate-32.png', 'kvupdate-192.png',
                'kvupdate-512.png', 'manifest.webmanifest'];

self.addEventListener('install', (event) => {
  const requests = kFiles.map((file) => new Request(file, {cache: 'no-cache'}));
  event.waitUntil(caches.open(kCache).then((cache) => cache.addAll(requests)));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  event.respondWith(fetch(request, {cache: 'no-cache'})
                        .then((response) => {
                          // An error page never takes the place of a good copy.
                          if (response.ok) {
                            const copy = response.clone();
                            event.waitUntil(
                                caches.open(kCache).then((cache) => cache.put(request, copy)));
                          }
                          return fresh(response);
                        })
                        // A link or a home-screen entry may add a query the
                        // page does not use: it is the same page offline.
                        .catch(() => caches.match(request, {ignoreSearch: true})));
});

// What the worker hands the page is the page's to check again next time: a
// copy the server let the browser keep for hours would otherwise stay in the
// tab's memory across reloads, old beside the files around it.
function fresh(response) {
  if (response.type !== 'basic') return response;
  const headers = new Headers(response.headers);
  headers.set('Cache-Control', 'no-cache');
  return new Response(response.body,
                      {status: response.status, statusText: response.statusText, headers});
}
