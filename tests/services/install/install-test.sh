#!/bin/bash
# `cmake --install` into a throw-away prefix: the program, its desktop entry, and the helper folder
# beside bin/ with ffmpeg-audio, a link to the system's ffmpeg. From the installed layout the lookup
# finds ffmpeg-audio there and the user's own whisper-cli and llama-server on PATH.
# Arguments: the cmake program, the build folder, the lookup probe.
set -euo pipefail
cmake=$1 build=$2 probe=$3
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "install test: $*" >&2; exit 1; }

"$cmake" --install "$build" --prefix "$prefix" >/dev/null
[[ -x $prefix/bin/cueloom ]] || fail "no program in bin/"
grep -qx 'Exec=cueloom %U' "$prefix/share/applications/cueloom.desktop" || fail "no desktop entry"
link=$prefix/libexec/cueloom/AI/ffmpeg-audio
[[ -L $link ]] || fail "ffmpeg-audio is not a link"
[[ $(basename "$(readlink -f "$link")") == ffmpeg ]] || fail "ffmpeg-audio leads to $(readlink -f "$link")"
"$link" -hide_banner -version >/dev/null || fail "ffmpeg-audio does not run"

# The user's own builds, in a folder of PATH.
own=$prefix/own-builds
mkdir "$own"
for name in whisper-cli llama-server; do
  printf '#!/bin/sh\nexit 0\n' >"$own/$name"
  chmod 755 "$own/$name"
done
cp "$probe" "$prefix/bin/lookup-probe"
found=$(env -u KESTRAN_SUBTITLE_HELPERS PATH="$own:/usr/bin:/bin" "$prefix/bin/lookup-probe" \
  ffmpeg-audio whisper-cli llama-server)
expected=$(printf '%s\t%s\n' ffmpeg-audio "$link" whisper-cli "$own/whisper-cli" llama-server "$own/llama-server")
[[ $found == "$expected" ]] || fail "found"$'\n'"$found"$'\n'"expected"$'\n'"$expected"

# Without them the message names what is missing.
found=$(env -u KESTRAN_SUBTITLE_HELPERS PATH=/nonexistent "$prefix/bin/lookup-probe" llama-server)
[[ $found == $'llama-server\t本地引擎不完整，请重新安装织言台。（未找到 llama-server）' ]] || fail "$found"
echo "installed and found"
