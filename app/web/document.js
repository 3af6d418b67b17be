// The page's long document: the program asks for it here, and a script of
// its own (stream.js, named by the page's data-stream), which only a page
// with such a document loads, fetches it into the program's memory and
// reports how far it has come. The program polls the state while it waits.

mergeInto(LibraryManager.library, {
  $doxviewDocument: {
    progress: 0,   // the bytes come so far; -2 all come and checked, -1 failed
    address: 0,
    fetches: 0,    // fetches begun
  },

  doxview_document_fetch__deps: ['$doxviewDocument', 'malloc', 'free'],
  doxview_document_fetch: function(name, expected, digest) {
    var fetched = doxviewDocument;
    // A fetch begun again (the last one failed, or the program refused what
    // it brought) starts afresh: the program no longer reads what the last
    // one left, and the last one, if it still runs, is told to stop before
    // it writes any more.
    var begun = ++fetched.fetches;
    _free(fetched.address);
    fetched.address = 0;
    fetched.progress = 0;
    // Read now: the program's name and digest last only for this call.
    var url = UTF8ToString(name);
    var wanted = HEAPU8.slice(digest, digest + 32);
    function start() {
      window.doxviewStream(url, expected, wanted, doxviewWorker, function() { return HEAPU8; }, _malloc,
                           function(state, address) {
                             if (begun !== fetched.fetches) {
                               return false;
                             }
                             fetched.progress = state;
                             fetched.address = address;
                           });
    }
    if (window.doxviewStream) {
      start();
    } else {
      var script = document.createElement('script');
      script.src = doxviewScript.getAttribute('data-stream');
      script.onload = start;
      script.onerror = function() { fetched.progress = -1; };
      document.head.append(script);
    }
  },

  doxview_document_state__deps: ['$doxviewDocument'],
  doxview_document_state: function() {
    return doxviewDocument.progress;
  },

  doxview_document_address__deps: ['$doxviewDocument'],
  doxview_document_address: function() {
    return doxviewDocument.address;
  },
});
