'use strict';
// The page's clock for waits that must keep time in a hidden tab: the
// browser holds a hidden page's own timers to about one wake-up a second,
// but not a worker's. Each request is answered with its id once its time
// has passed.
self.addEventListener('message', (event) => {
  const {id, ms} = event.data;
  setTimeout(() => self.postMessage(id), ms);
});
