#!/usr/bin/env bash
# Makes the seed corpora in fuzz/corpus/: a handful of small inputs per
# target. Text seeds are written here; GIF and PNG seeds are picked from the
# public suites beside the checkout (../shared); JPEG seeds come from the test
# suite's encoder (the jpeg_seeds program of a fuzz build).
#   fuzz/make-corpus.sh [BUILD_DIR]   (default build-fuzz)
# It only writes these seeds: the inputs of past findings (named after their
# cause) and the finds merged from campaigns (scripts/fuzz.sh --all, named by
# their SHA-1) stay in the folders beside them.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-fuzz}"
shared=../shared
out=fuzz/corpus

seed() { mkdir -p "$out/$1"; printf '%b' "$3" >"$out/$1/$2"; }

# URLs: one per line, merged in order into the current URL.
seed url plain 'http://example.com/'
seed url port-query 'http://host:8080/a/b/doc.php?x=1&y=2'
seed url relative-redirect 'http://h/dir/sub/page\n../up/other?q\n/abs/path\nsame'
seed url credentials 'http://user:pa:ss@host:81/private/\n//other.host/x'
seed url https-and-odd-port 'https://secure/\nhttp://h:080/\nhttp://h:99999999999999999999/'
seed url equals-query 'http://h/a=b/c\nh2/x\n:\n@'
seed url dot-segments 'http://h/a/./b/../../../c//d/\n..\n../../..'
# Control bytes as a pasted URL or a hostile Location carries them, written
# as the escapes the target decodes (a backslash is kept for the plain run).
seed url control-bytes 'http://h/a\\r\\nX-Injected: yes\\r\\n\\r\\nGET /smuggled HTTP/1.0\n/trail\\n\n/t\\tab\\x01\\x7f\nhttp://ev\\x00il:80\\r/\n/a b\\xe9'

# Replies: everything the server sends before it closes.
seed reply length 'HTTP/1.0 200 OK\r\nContent-Length: 5\r\nContent-Type: text/html\r\n\r\nhello'
seed reply chunked 'HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;ext=1\r\nhello\r\n0\r\nTrailer: x\r\n\r\n'
seed reply until-close 'HTTP/1.0 200 OK\nServer: s\n\nbody until the close'
seed reply redirect 'HTTP/1.1 302 Found\r\nLocation: /next\r\nConnection: keep-alive\r\nContent-Length: 0\r\n\r\n'
seed reply no-content 'HTTP/1.0 204 No Content\r\nSet-Cookie: a=b; Path=/\r\n\r\n'
seed reply unauthorized 'HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm="r"\r\nContent-Length: 3\r\n\r\nno!'
seed reply folded 'HTTP/1.0 500 Oops\r\nX-Long: one\r\n two\r\n\tthree\r\nContent-Length: 99\r\n\r\nshort'
seed reply location-cr 'HTTP/1.0 302 Found\r\nLocation: /next\rX-Injected: yes\r\nSet-Cookie: a=x\ry\r\nSet-Cookie: b=\x01\r\n\r\n'
seed reply location-nul-host 'HTTP/1.0 301 Moved\r\nLocation: http://h\x00st\x7f/\r\nContent-Length: 70\r\n\r\n'
seed reply cookie-domains 'HTTP/1.0 302 Found\r\nLocation: http://a.Example.COM:81/x/\r\nSet-Cookie: p=1; domain=.example.com\r\nSet-Cookie: q=2; domain=EXAMPLE.com; path=/x\r\nSet-Cookie: h=3\r\nSet-Cookie: s=4; secure\r\nContent-Length: 0\r\n\r\n'
seed reply cut-chunk 'HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nfffffff\r\nabc'

# GIF: small files of the public suite, one per feature.
mkdir -p "$out/gif" "$out/png"
for name in animation animation-speed dispose-restore-previous dispose-restore-background depth1 depth3 \
            extra-data four-colors gif87a image-inside-bg image-outside-bg \
            interlace local-color-table loop-infinite loop-animexts missing-pixels no-clear-and-eoi \
            plain-text transparent 4095-codes-clear invalid-code zero-size; do
  cp "$shared/gif-test-suite/$name.gif" "$out/gif/"
done
# PNG: every colour type and depth, interlaced, tRNS, gAMA, and a few broken.
for name in basn0g01 basn0g16 basn2c16 basn3p08 basn4a08 basn6a16 basi0g04 basi3p02 \
            basi6a08 tbbn3p08 tbrn2c08 g03n2c08 s01i3p01 s09n3p02 z00n2c08 xcrn0g04 xd0n2c08; do
  cp "$shared/pngsuite/$name.png" "$out/png/"
done
# JPEG: from the encoder recipes.
mkdir -p "$out/jpeg"
cmake --build "$build" --target jpeg_seeds >/dev/null
"$build/fuzz/jpeg_seeds" "$out/jpeg"

# Cookies: the first line is the request's host (user:password@ first gives
# credentials), every other line a reply header line.
seed cookies credentials-401 'alice:secret@srv\nWWW-Authenticate: Basic realm="x"\nSet-Cookie: s=1; Max-Age=60'
seed cookies expires-and-max-age 'srv.example\nSet-Cookie: a=1; Expires=Sun, 06 Nov 1994 08:49:37 GMT\nSet-Cookie: b=2; Max-Age=99999999999999999999; Path=/app\nSet-Cookie2: c=3; Domain=.example'
seed reply two-on-one-connection 'HTTP/1.0 302 Moved\r\nLocation: /b\r\nConnection: keep-alive\r\nContent-Length: 2\r\n\r\nabHTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nxyz'

# Shown text: six bytes of choices (ShownTextFuzzer.cpp: filler, needle
# slice and case, the range searched), then the text.
seed shown_text windows-1252-quote '\x00\x50\x90\x00\xff\x80first\ncaf\xe9 au lait, \xabquoted\xbb\n'
seed shown_text degree-sign '\x00\x10\xa0\x00\xff\x40it is 20\xb0C today'
seed shown_text utf8-mixed '\x10\x70\x60\x10\xe0\x90Gr\xc3\xbc\xc3\x9fe \xe2\x82\xac \xf0\x9f\x98\x80 K\xc3\xb6ln \xe2\x80\x99'
seed shown_text cut-sequences '\x20\x35\x20\x00\xff\x80\xe2\x82 a \xf0\x9f\x98 b \xc3 \xed\xa0\x80 \xc0\xaf \xf4\x90\x80\x80 \xe0\x80\x80'
seed shown_text letter-case '\x10\xa3\x00\x00\xff\x20Stra\xc3\x9fe STRASSE \xe2\x84\xaa kelvin K \xc5\xbf long s'
seed shown_text at-a-piece-edge '\x09\x52\x00\x00\xff\x80\xab\xb0\xe9\xc3\xa9\xe2\x82\xac\x80\x9f'
seed shown_text line-breaks '\x00\x40\x40\x00\xff\x80a\r\nb\rc\n\rd\r\r\n\xab\x00hidden'
seed shown_text crlf-at-a-block-edge '\x47\x40\x02\x00\xff\x80\r\nab\r\rcd\n\re\r'
seed shown_text cr-at-the-end '\x00\x20\x00\x00\xff\x80line\r\nnext\r'
