// The page's long document: a file of its own beside the program
// (document.HASH.dox, named after its contents like every other file of
// the page), fetched while the opening menu shows and read straight into
// the program's memory, which grows to take it. The program polls the
// state while it waits for the document.
//
// The file is taken only when it is the one the program was made with: a
// Content-Length of another size refuses it before its body is read, a
// body that runs past the size is cut off there, and the SHA-256 of what
// came must be the one the program carries. The browser's Web Crypto gives
// the digest where the page has it (https, or a local address); a page
// served over plain http from elsewhere has none, and computes it here as
// the bytes come.

mergeInto(LibraryManager.library, {
  $doxviewDocument: {
    progress: 0,   // on its way: the percentage come; 1000 arrived, -1 failed
    address: 0,
    told: 0,       // whether the console was told the document came uncompressed
  },

  // SHA-256 (FIPS 180-4) fed in pieces: update(bytes), then digest() gives
  // the 32 bytes.
  $doxviewSha256: function() {
    // The round constants and the first hash: the first 32 bits of the
    // fractional parts of the cube roots of the first 64 primes and of the
    // square roots of the first 8 (doubles hold those bits exactly).
    var k = new Uint32Array(64);
    var h = new Uint32Array(8);
    for (var n = 2, found = 0; found < 64; n++) {
      for (var d = 2; d * d <= n && n % d; d++) {
      }
      if (d * d > n) {
        if (found < 8) {
          h[found] = Math.sqrt(n) % 1 * 4294967296;
        }
        k[found++] = Math.cbrt(n) % 1 * 4294967296;
      }
    }
    var w = new Uint32Array(64);
    var block = new Uint8Array(64);
    var held = 0;      // bytes of `block` waiting for the rest of it
    var length = 0;    // bytes fed in all

    function compress(bytes, at) {
      for (var i = 0; i < 16; ++i) {
        var j = at + 4 * i;
        w[i] = bytes[j] << 24 | bytes[j + 1] << 16 | bytes[j + 2] << 8 | bytes[j + 3];
      }
      for (i = 16; i < 64; ++i) {
        var a15 = w[i - 15], a2 = w[i - 2];
        var s0 = (a15 >>> 7 | a15 << 25) ^ (a15 >>> 18 | a15 << 14) ^ a15 >>> 3;
        var s1 = (a2 >>> 17 | a2 << 15) ^ (a2 >>> 19 | a2 << 13) ^ a2 >>> 10;
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
      }
      var a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
      for (i = 0; i < 64; ++i) {
        var t1 = hh + ((e >>> 6 | e << 26) ^ (e >>> 11 | e << 21) ^ (e >>> 25 | e << 7)) +
                 (e & f ^ ~e & g) + k[i] + w[i] | 0;
        var t2 = ((a >>> 2 | a << 30) ^ (a >>> 13 | a << 19) ^ (a >>> 22 | a << 10)) +
                 (a & b ^ a & c ^ b & c) | 0;
        hh = g; g = f; f = e; e = d + t1 | 0; d = c; c = b; b = a; a = t1 + t2 | 0;
      }
      h[0] += a; h[1] += b; h[2] += c; h[3] += d; h[4] += e; h[5] += f; h[6] += g; h[7] += hh;
    }

    function update(bytes) {
      var at = 0;
      length += bytes.length;
      if (held > 0) {
        var take = Math.min(64 - held, bytes.length);
        block.set(bytes.subarray(0, take), held);
        held += take;
        at = take;
        if (held < 64) {
          return;
        }
        compress(block, 0);
        held = 0;
      }
      for (; at + 64 <= bytes.length; at += 64) {
        compress(bytes, at);
      }
      block.set(bytes.subarray(at), 0);
      held = bytes.length - at;
    }

    function digest() {
      var bits = length * 8;
      var tail = new Uint8Array((held < 56 ? 64 : 128) - held);
      tail[0] = 0x80;
      for (var i = 0; i < 8; ++i) {
        tail[tail.length - 1 - i] = Math.floor(bits / Math.pow(2, 8 * i)) & 0xFF;
      }
      update(tail);
      var out = new Uint8Array(32);
      for (i = 0; i < 32; ++i) {
        out[i] = h[i >> 2] >>> (24 - 8 * (i & 3)) & 0xFF;
      }
      return out;
    }

    return {update: update, digest: digest};
  },

  doxview_document_fetch__deps: ['$doxviewDocument', '$doxviewSha256', 'malloc', 'free'],
  doxview_document_fetch: function(name, expected, digestAddress) {
    var fetched = doxviewDocument;
    // A fetch begun again (the last one failed) starts afresh.
    if (fetched.address) {
      _free(fetched.address);
      fetched.address = 0;
    }
    fetched.progress = 0;
    var kept = null;
    var wanted = HEAPU8.slice(digestAddress, digestAddress + 32);
    var subtle = typeof crypto !== 'undefined' && crypto.subtle;
    var own = subtle ? null : doxviewSha256();
    var address = 0;
    function refuse() {
      if (address) {
        _free(address);
        address = 0;
      }
      fetched.progress = -1;
    }
    function same(digest) {
      return digest.length === 32 && digest.every(function(b, i) { return b === wanted[i]; });
    }
    fetch(UTF8ToString(name)).then(function(response) {
      if (!response.ok) {
        throw new Error(response.status);
      }
      // A body of another size is not the document this program was made
      // with: it is not downloaded at all. (A compressed body's length is
      // that of the compressed bytes, and says nothing.)
      var told = response.headers.get('Content-Length');
      var coding = response.headers.get('Content-Encoding');
      if (told !== null && (!coding || coding === 'identity') && Number(told) !== expected) {
        if (response.body) {
          response.body.cancel();
        }
        throw new Error('Content-Length ' + told);
      }
      // A long document sent as it is stored takes several times as long
      // to come as it would gzip'd. Only its host can mend that: the page
      // tells the host's console, once, and leaves the reader's screen be.
      if (!coding && expected > 1048576 && !fetched.told) {
        fetched.told = console.info(response.url +
                                    ' came uncompressed: served gzip\'d, it would come sooner.') || 1;
      }
      // Kept for the service worker, which serves it without the network.
      kept = doxviewWorker && window.caches ? response.clone() : null;
      address = expected > 0 ? _malloc(expected) : 0;
      if (!address) {
        throw new Error('no memory');
      }
      // The bytes go into the program's memory as they come, and no
      // further than the size: more is not the document either.
      var reader = response.body.getReader();
      var at = 0;
      function next() {
        return reader.read().then(function(piece) {
          if (piece.done) {
            return at;
          }
          if (piece.value.length > expected - at) {
            reader.cancel();
            throw new Error('longer than ' + expected);
          }
          HEAPU8.set(piece.value, address + at);
          if (own) {
            own.update(piece.value);
          }
          at += piece.value.length;
          fetched.progress = Math.floor(at * 100 / expected);
          return next();
        });
      }
      return next();
    }).then(function(received) {
      if (received !== expected) {
        throw new Error('cut short at ' + received);
      }
      return own ? own.digest()
                 : subtle.digest('SHA-256', HEAPU8.subarray(address, address + expected))
                       .then(function(digest) { return new Uint8Array(digest); });
    }).then(function(digest) {
      if (!same(digest)) {
        throw new Error('another document');
      }
      if (kept) {
        caches.open('doxview').then(function(cache) {
          return cache.put(kept.url, kept);
        }).catch(function() {});
      }
      fetched.address = address;
      fetched.progress = 1000;
    }).catch(refuse);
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
