#!/usr/bin/env bash
# Packs the helper built in the given build folder (default build/) as a .deb
# and a .tar.gz, unpacks the .deb into a scratch root with dpkg -x and runs the
# installed helper once, without a display.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

(cd "$build" && cpack >/dev/null)
deb=$(ls -t "$build"/tapwright-mirroring_*.deb | head -n 1)
tgz=$(ls -t "$build"/tapwright-mirroring-*.tar.gz | head -n 1)

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"
helper="$root/usr/bin/tapwright-mirroring"

fail() { echo "check-package: $*" >&2; exit 1; }
[ -x "$helper" ] || fail "$deb has no usr/bin/tapwright-mirroring"
[ -f "$root/usr/share/doc/tapwright-mirroring/README.md" ] || fail "$deb has no README"
if dpkg-deb -c "$deb" | grep -q standin; then fail "$deb holds the stand-in app"; fi
if tar -tzf "$tgz" | grep -q standin; then fail "$tgz holds the stand-in app"; fi
tar -tzf "$tgz" | grep -q '/bin/tapwright-mirroring$' || fail "$tgz has no bin/tapwright-mirroring"

depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libstdc++6 libx11-6 libtesseract5 liblept5 tesseract-ocr-script-latn; do
  grep -q "$library" <<<"$depends" || fail "Depends lacks $library: $depends"
done

version=$("$helper" --version)
[ "$version" = "tapwright-mirroring $(dpkg-deb -f "$deb" Version)" ] || fail "--version says \"$version\""
reply=$(printf '{"cmd":"status","id":1}\n' | env -u DISPLAY "$helper")
python3 -c '
import json, sys
reply = json.loads(sys.argv[1])
assert reply["ok"] is True and reply["id"] == 1 and reply["running"] is False, reply
' "$reply" || fail "the installed helper answered: $reply"

# Reading text opens Tesseract and Leptonica at run time, so one blank grey
# PNM (a format only Leptonica decodes here) shows they are found.
blank=$(python3 -c 'import base64; print(base64.b64encode(b"P5 8 8 255\n" + b"\xff" * 64).decode())')
reply=$(printf '{"cmd":"ocr","id":2,"png":"%s"}\n' "$blank" | env -u DISPLAY "$helper")
[ "$reply" = '{"elements":[],"id":2,"ok":true}' ] || fail "the installed helper read a blank image as: $reply"

echo "package ok: $(basename "$deb") ($(stat -c %s "$deb") bytes), $(basename "$tgz"); $version; Depends: $depends"
