#!/usr/bin/env bash
# Builds the Windows release zip build/dist/Tarnwick_P3D-<version>-win64.zip: tarnwick_p3d.exe,
# input/airports_p3d.xml, README.txt for Windows users and the licence texts of everything the .exe
# holds (docs\licenses). Makes the Windows dependencies (tools/windows-deps.sh) and the cross build build/win64
# first when they are missing.
#   tools/package-windows.sh            builds the zip
#   tools/package-windows.sh --from BUILD --out FOLDER
#                                       packages BUILD/src/tarnwick_p3d.exe of a cross build as it
#                                       is (nothing is built) into a zip in FOLDER
#   tools/package-windows.sh --check    unpacks the zip, starts the program under wine in a fresh
#                                       prefix and checks that it writes Log.txt in its working
#                                       folder and makes its application-data folder in the
#                                       prefix's AppData, that a second start ends at once with
#                                       -1, then closes its window (WM_CLOSE) and checks that it
#                                       ends cleanly with its position saved
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

version="$(sed -n 's/.*g_programVersion{ *\([0-9]*\), *\([0-9]*\), *\([0-9]*\) *}.*/\1.\2.\3/p' \
           src/foundation/version.cpp)"
[ -n "$version" ] || { echo "the program's version was not found in src/foundation/version.cpp" >&2; exit 1; }
dist="$root/build/dist"
build="$root/build/win64"
from=""
while [ $# -gt 0 ]; do
  case "$1" in
    --check) check=yes; shift ;;
    --from) from="$(cd "$2" && pwd)"; build="$from"; shift 2 ;;
    --out) mkdir -p "$2"; dist="$(cd "$2" && pwd)"; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
zip_file="$dist/Tarnwick_P3D-$version-win64.zip"
# The program runs only from a folder of this name.
folder=Tarnwick_P3D
triplet=x86_64-w64-mingw32

check_zip() {
  [ -f "$zip_file" ] || { echo "$zip_file is missing: run tools/package-windows.sh first" >&2; exit 1; }
  local work="$dist/check"
  rm -rf "$work"
  mkdir -p "$work"
  unzip -q "$zip_file" -d "$work"
  local app="$work/$folder" prefix="$work/wineprefix"
  local run=("$root/tools/wine-run.sh" "$prefix")
  # The prefix has wine's null display driver: the program opens its Win32 window unseen.
  "${run[@]}" --init
  # A download server that takes the connection and never answers keeps the start-up in its first
  # download (until the 30 s low-speed limit), so that the window is closed while the program runs.
  perl -MIO::Socket::INET -e '$| = 1;
    my $s = IO::Socket::INET->new(LocalAddr => "127.0.0.1", LocalPort => 0, Listen => 16) or die "listen: $!";
    print $s->sockport, "\n"; my @held; while (my $c = $s->accept) { push @held, $c }' >"$work/port.txt" &
  local server=$!
  local port=""
  for _ in $(seq 1 50); do
    port="$(head -n 1 "$work/port.txt" 2>/dev/null || true)"
    [ -n "$port" ] && break
    sleep 0.1
  done
  [ -n "$port" ] || { kill "$server" 2>/dev/null || true; echo "the silent download server did not start" >&2; exit 1; }
  (cd "$app" && TARNWICK_DOWNLOAD_BASE="http://127.0.0.1:$port/" exec "${run[@]}" tarnwick_p3d.exe \
     >"$work/stdout.txt" 2>&1) &
  local pid=$! appdata="" log="$app/Log.txt" ok=""
  for _ in $(seq 1 60); do
    sleep 0.5
    appdata="$(find "$prefix/drive_c/users" -maxdepth 4 -path '*/AppData/Roaming/Tarnwick_P3D' -type d \
               2>/dev/null | head -n 1)"
    # Log.txt names the settings file by its Windows path in the application-data folder.
    if [ -s "$log" ] && [ -n "$appdata" ] && [ -f "$appdata/parameters.xml" ] &&
       grep -q 'C:\\users\\[^\\]*\\AppData\\Roaming\\Tarnwick_P3D\\parameters.xml' "$log"; then
      ok=yes
      break
    fi
    kill -0 "$pid" 2>/dev/null || break
  done
  local running=no status="" closed=no second=""
  kill -0 "$pid" 2>/dev/null && running=yes
  if [ -n "$ok" ] && [ "$running" = yes ]; then
    # A second start while the program runs ends at once with -1 (status 255) and leaves the first
    # one's Log.txt alone.
    local logBefore
    logBefore="$(md5sum <"$log")"
    second=0
    (cd "$app" && exec timeout 60 "${run[@]}" tarnwick_p3d.exe >"$work/second.txt" 2>&1) || second=$?
    [ "$(md5sum <"$log")" = "$logBefore" ] || second="$second, Log.txt changed"
    # The close box: taskkill without /f sends WM_CLOSE to the program's windows; the program ends
    # itself through its exit handler.
    "${run[@]}" taskkill /im tarnwick_p3d.exe >"$work/taskkill.txt" 2>&1 || true
    for _ in $(seq 1 120); do
      kill -0 "$pid" 2>/dev/null || { closed=yes; break; }
      sleep 0.5
    done
  fi
  if [ "$closed" = yes ]; then
    status=0
    wait "$pid" || status=$?
  fi
  # The settings as the program left them; the prefix goes below.
  [ -n "$appdata" ] && cp "$appdata/parameters.xml" "$work/parameters.xml" 2>/dev/null || true
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  "${run[@]}" --remove
  wait "$pid" 2>/dev/null || true
  if [ -z "$ok" ]; then
    echo "The program under wine did not write Log.txt and its application-data folder." >&2
    echo "--- output:" >&2; cat "$work/stdout.txt" >&2 || true
    echo "--- Log.txt:" >&2; cat "$log" >&2 2>/dev/null || true
    exit 1
  fi
  if [ "$running" != yes ]; then
    echo "The program under wine ended by itself:" >&2
    cat "$work/stdout.txt" >&2
    echo "--- Log.txt:" >&2; cat "$log" >&2 2>/dev/null || true
    exit 1
  fi
  if [ "$second" != 255 ]; then
    echo "A second start while the program ran did not end at once with status 255 (-1): $second" >&2
    cat "$work/second.txt" >&2 || true
    exit 1
  fi
  if [ "$closed" != yes ] || [ "$status" != 0 ] || ! grep -q '^User closed Tarnwick_P3D' "$log" ||
     ! grep -q 'name="MAIN_WINDOW_X" value="400"' "$work/parameters.xml"; then
    echo "The program's window did not close cleanly on WM_CLOSE (ended: $closed, exit status: ${status:-none})." >&2
    echo "--- taskkill:" >&2; cat "$work/taskkill.txt" >&2 || true
    echo "--- output:" >&2; cat "$work/stdout.txt" >&2 || true
    echo "--- Log.txt (end):" >&2; tail -n 20 "$log" >&2 2>/dev/null || true
    exit 1
  fi
  echo "The zip's program started under wine: $log written, application-data folder ${appdata#"$prefix/"};" \
       "a second start ended with -1, its window closed on WM_CLOSE, exit status 0, position saved"
}

if [ "${check:-}" = yes ]; then
  check_zip
  exit 0
fi

if [ -z "$from" ]; then
  bash tools/windows-deps.sh
  if [ ! -f build/win64/build.ninja ]; then
    cmake -S . -B build/win64 -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
          -DCMAKE_BUILD_TYPE=Release
  fi
  cmake --build build/win64 -j "${TARNWICK_JOBS:-$(nproc)}" --target tarnwick_p3d
fi

exe="$build/src/tarnwick_p3d.exe"
# The licence texts of the dependencies the build linked (licenses/ beside their prefix).
licenses="$root/build/win-deps/licenses"
if [ -n "$from" ]; then
  deps_prefix="$(sed -n 's/^TARNWICK_WIN_DEPS:PATH=//p' "$build/CMakeCache.txt")"
  licenses="$(dirname "$deps_prefix")/licenses"
fi
[ -f "$exe" ] || { echo "$exe is missing: build the program first" >&2; exit 1; }
# The .exe may import only what every Windows has.
imports="$("$triplet-objdump" -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)"
system_dlls=" advapi32.dll bcrypt.dll crypt32.dll gdi32.dll kernel32.dll msvcrt.dll ole32.dll oleaut32.dll
  secur32.dll shell32.dll shlwapi.dll user32.dll winmm.dll ws2_32.dll comctl32.dll comdlg32.dll
  api-ms-win-crt-runtime-l1-1-0.dll ntdll.dll normaliz.dll iphlpapi.dll "
for dll in $imports; do
  case "$system_dlls" in
    *" $dll "*) ;;
    *) echo "$exe imports $dll, which is not part of Windows" >&2; exit 1 ;;
  esac
done

stage="$dist/stage/$folder"
rm -rf "$dist/stage" "$zip_file"
# docs\ (the program checks for it at start) holds the licence texts.
mkdir -p "$stage/input" "$stage/docs/licenses"
"$triplet-strip" -o "$stage/tarnwick_p3d.exe" "$exe"
cp input/airports_p3d.xml "$stage/input/"
# What the .exe holds (googletest only goes into the tests).
for dep in pugixml libzip zlib curl fmt nlohmann-json mingw-w64-runtime; do
  cp -r "$licenses/$dep" "$stage/docs/licenses/"
done
grep -v '^googletest ' "$licenses/VERSIONS.txt" | sed 's/$/\r/' >"$stage/docs/licenses/VERSIONS.txt"
# Text files with Windows line ends.
sed 's/$/\r/' tools/windows-readme.txt | sed "s/@VERSION@/$version/g" >"$stage/README.txt"
(cd "$dist/stage" && zip -q -r -X "$zip_file" "$folder")
echo "Built $zip_file"
