// The long page's document, a file of its own beside the program
// (document.HASH.dox, named after its contents like every other file of the
// page): this script, which only a page with such a document loads, fetches
// it in one response and hands it to the program as it comes, the bytes in
// order straight into the program's memory, which grows to take them. The
// program takes each line as it comes whole and checks it, and shows what
// it has taken while the rest comes.
//
// The file is taken only when it is the one the program was made with: a
// Content-Length of another size refuses it before its body is read, a body
// that runs past the size is cut off there, and the SHA-256 of what came
// must be the one the program carries. The browser's Web Crypto gives the
// digest where the page has it (https, or a local address); a page served
// over plain http from elsewhere has none, and computes it here as the bytes
// come.

// Its names are its own: the page's program script, minified, keeps its own
// in short global names that a name of this one's would overwrite.
(function() {
// Where this script came from, kept with the document for the service
// worker.
var doxviewStreamSource = document.currentScript.src;
// Whether the console was told that a document came uncompressed.
var doxviewStreamTold = false;

// Fetches `url`, of `expected` bytes and the SHA-256 `wanted`; `heap` gives
// the program's memory as it is now (it grows), `malloc` a place in it, and
// `report(state, address)` each step: the bytes come so far, -2 once all
// have come and their digest matched, -1 when the file could not come or is
// not the document; false from it says that the program no longer wants
// this fetch, which then writes nothing more. `keep` asks for the file to be
// kept for the service worker.
window.doxviewStream = function(url, expected, wanted, keep, heap, malloc, report) {
  // SHA-256 (FIPS 180-4) fed in pieces: update(bytes), then digest() gives
  // the 32 bytes.
  function sha256() {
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
  }

  var subtle = typeof crypto !== 'undefined' && crypto.subtle;
  var own = subtle ? null : sha256();
  var address = 0;
  var kept = null;
  fetch(url).then(function(response) {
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
    // A long document sent as it is stored takes several times as long to
    // come as it would gzip'd. Only its host can mend that: the page tells
    // the host's console, once, and leaves the reader's screen be.
    if (!coding && expected > 1048576 && !doxviewStreamTold) {
      doxviewStreamTold = true;
      console.info(response.url + ' came uncompressed: served gzip\'d, it would come sooner.');
    }
    kept = keep && window.caches ? response.clone() : null;
    address = expected > 0 ? malloc(expected) : 0;
    if (!address) {
      throw new Error('no memory');
    }
    report(0, address);
    // The bytes go into the program's memory as they come, and no further
    // than the size: more is not the document either.
    var reader = response.body.getReader();
    var at = 0;
    function next() {
      return reader.read().then(function(piece) {
        if (piece.done) {
          return at;
        }
        if (piece.value.length > expected - at || report(at, address) === false) {
          reader.cancel();
          throw new Error('longer than ' + expected + ', or no longer wanted');
        }
        heap().set(piece.value, address + at);
        if (own) {
          own.update(piece.value);
        }
        at += piece.value.length;
        report(at, address);
        return next();
      });
    }
    return next();
  }).then(function(received) {
    if (received !== expected) {
      throw new Error('cut short at ' + received);
    }
    return own ? own.digest()
               : subtle.digest('SHA-256', heap().subarray(address, address + expected))
                     .then(function(digest) { return new Uint8Array(digest); });
  }).then(function(digest) {
    if (digest.length !== 32 || !digest.every(function(b, i) { return b === wanted[i]; })) {
      throw new Error('another document');
    }
    // Kept, with this script, for the service worker, which serves them
    // without the network.
    if (kept) {
      caches.open('doxview').then(function(cache) {
        return Promise.all([cache.put(kept.url, kept), cache.add(doxviewStreamSource)]);
      }).catch(function() {});
    }
    report(-2, address);
  }).catch(function() {
    report(-1, address);
  });
};
})();
