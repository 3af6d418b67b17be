// The page's service worker: it keeps the page's files so that the reader
// opens without the network. Every file but index.html is named after its
// contents, so a kept one is never stale and comes from the cache (a file
// fetched for the first time is kept as it comes); the page itself comes
// from the network while there is one and from the cache when there is
// none. Installing, it keeps index.html and every file it names, and drops
// what an earlier page kept that this one no longer names; the long page's
// document, and the script that fetches it, are kept by the page once the
// document has come and been checked (stream.js).
var doxviewCache = 'doxview';

// Keeps a page and the files beside it that it names, and drops the kept
// files it no longer names (documents, named only inside the program, stay).
function doxviewKeep(cache, response) {
  return response.clone().text().then(function(page) {
    var names = ['index.html'];
    var fetched = [];
    page.replace(/(?:href|src|data-(\w+))="(\w+\.[\w.-]+)"/g, function(whole, data, name) {
      // Once each: the program is named twice (fetched early, and run). The
      // script that fetches a long page's document (data-stream) is fetched
      // only by such a page, which keeps it with its document.
      if (names.indexOf(name) < 0) {
        names.push(name);
        if (data !== 'stream') {
          fetched.push(name);
        }
      }
    });
    return cache.put('index.html', response).then(function() {
      return cache.keys();
    }).then(function(kept) {
      kept.forEach(function(old) {
        var name = new URL(old.url).pathname.split('/').pop();
        if (names.indexOf(name) < 0 && !/\.dox$/.test(name)) {
          cache.delete(old);
        }
      });
      return cache.addAll(fetched);
    });
  });
}

self.addEventListener('install', function(event) {
  event.waitUntil(caches.open(doxviewCache).then(function(cache) {
    return fetch('index.html', {cache: 'no-cache'}).then(function(response) {
      return doxviewKeep(cache, response);
    });
  }).then(function() {
    return self.skipWaiting();
  }));
});

self.addEventListener('fetch', function(event) {
  var request = event.request;
  var url = new URL(request.url);
  if (request.method !== 'GET' || url.origin !== location.origin) {
    return;
  }
  var page = request.mode === 'navigate';
  if (page && !/\/(index\.html)?$/.test(url.pathname)) {
    return;
  }
  // A document comes from the network while there is one, so that the
  // page checks what the server has; the copy the page kept serves when
  // there is none.
  if (/\.dox$/.test(url.pathname)) {
    event.respondWith(fetch(request).catch(function() {
      return caches.match(request);
    }));
    return;
  }
  event.respondWith(caches.open(doxviewCache).then(function(cache) {
    if (page) {
      return fetch(request).then(function(response) {
        if (response.ok) {
          cache.put('index.html', response.clone());
        }
        return response;
      }).catch(function() {
        return cache.match('index.html');
      });
    }
    return cache.match(request).then(function(kept) {
      return kept || fetch(request).then(function(response) {
        if (response.status === 200) {
          cache.put(request, response.clone());
        }
        return response;
      });
    });
  }));
});
