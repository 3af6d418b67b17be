// The page's long document: a file of its own beside the program
// (document.dox), fetched while the opening menu shows and copied into the
// program's memory, which grows to take it. The program polls the state
// while it waits for the document.

mergeInto(LibraryManager.library, {
  $doxviewDocument: {
    state: 0,      // 0 on its way, 1 arrived, -1 failed
    address: 0,
    kept: null,
  },

  doxview_document_fetch__deps: ['$doxviewDocument', 'malloc', 'free'],
  doxview_document_fetch: function(name, expected) {
    var fetched = doxviewDocument;
    // A fetch begun again (the last one failed) starts afresh.
    if (fetched.address) {
      _free(fetched.address);
      fetched.address = 0;
    }
    fetched.state = 0;
    fetch(UTF8ToString(name)).then(function(response) {
      if (!response.ok) {
        throw new Error(response.status);
      }
      // Kept for the service worker, which serves it without the network.
      fetched.kept = doxviewWorker && window.caches ? response.clone() : null;
      return response.arrayBuffer();
    }).then(function(buffer) {
      // A file of another size is not the document this program was made
      // with; nothing is copied.
      var address = buffer.byteLength === expected ? _malloc(buffer.byteLength) : 0;
      if (!address) {
        fetched.state = -1;
        return;
      }
      if (fetched.kept) {
        var kept = fetched.kept;
        caches.open('doxview').then(function(cache) {
          return cache.put(kept.url, kept);
        }).catch(function() {});
      }
      HEAPU8.set(new Uint8Array(buffer), address);
      fetched.address = address;
      fetched.state = 1;
    }).catch(function() {
      fetched.state = -1;
    });
  },

  doxview_document_state__deps: ['$doxviewDocument'],
  doxview_document_state: function() {
    return doxviewDocument.state;
  },

  doxview_document_address__deps: ['$doxviewDocument'],
  doxview_document_address: function() {
    return doxviewDocument.address;
  },
});
