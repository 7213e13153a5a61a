#!/usr/bin/env bash
# Builds the libraries of the Windows program with the mingw-w64 toolchain, as static libraries,
# from Debian's own source packages (the versions the Linux build uses): pugixml, libzip (zlib only),
# curl (Schannel TLS; http, https and file only) and {fmt}; googletest from /usr/src/googletest;
# nlohmann-json's headers from its Debian package; zlib from libz-mingw-w64-dev.
# Everything lands in build/win-deps (prefix/, licenses/); a stamp holding the versions and the hash
# of this script and of the toolchain file makes a second run do nothing.
# Usage: tools/windows-deps.sh [cache folder]   (TARNWICK_JOBS sets the build jobs)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cache="${1:-$root/build/win-deps}"
mkdir -p "$cache"
cache="$(cd "$cache" && pwd)"
prefix="$cache/prefix"
toolchain="$root/cmake/mingw-w64.cmake"
jobs="${TARNWICK_JOBS:-$(nproc)}"
triplet=x86_64-w64-mingw32

# Source package of each library, and the binary package whose installed version it must match.
sources=(pugixml libzip curl fmtlib)
declare -A binary_of=([pugixml]=libpugixml-dev [libzip]=libzip-dev [curl]=libcurl4-openssl-dev
                      [fmtlib]=libfmt-dev)

installed_source_version() {
  dpkg-query -W -f='${source:Version}' "$1"
}

declare -A version
for s in "${sources[@]}"; do
  version[$s]="$(installed_source_version "${binary_of[$s]}")"
done
version[googletest]="$(installed_source_version googletest)"
version[nlohmann-json]="$(installed_source_version nlohmann-json3-dev)"
version[zlib]="$(installed_source_version libz-mingw-w64-dev)"
version[mingw-w64]="$(installed_source_version mingw-w64-x86-64-dev)"
version[gcc-mingw-w64]="$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix)"

stamp_text() {
  for k in $(printf '%s\n' "${!version[@]}" | sort); do
    echo "$k ${version[$k]}"
  done
  echo "script $(sha256sum "$0" | cut -d' ' -f1)"
  echo "toolchain $(sha256sum "$toolchain" | cut -d' ' -f1)"
}
stamp="$cache/stamp"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$(stamp_text)" ]; then
  echo "Windows dependencies are current in $cache"
  exit 0
fi

echo "Building the Windows dependencies into $cache"
rm -rf "$prefix" "$cache/build" "$cache/licenses" "$stamp"
mkdir -p "$cache/src" "$cache/build" "$cache/licenses" "$prefix"

# A deb-src entry for Debian's own archive, beside the host's deb822 sources.
src_list=/etc/apt/sources.list.d/tarnwick-deb-src.sources
if ! apt-get source --download-only --print-uris pugixml >/dev/null 2>&1; then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" tee "$src_list" >/dev/null <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  "${sudo_cmd[@]}" apt-get update -q
fi

# Unpacks source package $1 at its pinned version (Debian's patches applied); prints its folder.
unpack() {
  local pkg="$1" ver="${version[$1]}"
  local upstream="${ver#*:}"
  upstream="${upstream%-*}"
  local dir="$cache/src/$pkg-$upstream"
  if [ ! -f "$dir/.unpacked-$ver" ]; then
    rm -rf "$dir"
    (cd "$cache/src" && apt-get source -q "$pkg=$ver" >/dev/null)
    touch "$dir/.unpacked-$ver"
  fi
  echo "$dir"
}

cmake_build() {
  local name="$1" src="$2"
  shift 2
  cmake -S "$src" -B "$cache/build/$name" -G Ninja -Wno-dev \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DTARNWICK_WIN_DEPS="$prefix" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
        -DCMAKE_POSITION_INDEPENDENT_CODE=OFF "$@" >"$cache/build/$name.configure.log"
  cmake --build "$cache/build/$name" -j "$jobs" >"$cache/build/$name.build.log"
  cmake --install "$cache/build/$name" >"$cache/build/$name.install.log"
  echo "  $name done"
}

keep_licence() {
  local name="$1"
  shift
  mkdir -p "$cache/licenses/$name"
  for f in "$@"; do
    cp "$f" "$cache/licenses/$name/$(basename "$f")"
  done
}

src="$(unpack pugixml)"
cmake_build pugixml "$src" -DPUGIXML_BUILD_TESTS=OFF
keep_licence pugixml "$src/LICENSE.md" "$src/debian/copyright"

src="$(unpack fmtlib)"
cmake_build fmt "$src" -DFMT_TEST=OFF -DFMT_DOC=OFF -DFMT_INSTALL=ON
keep_licence fmt "$src/LICENSE.rst" "$src/debian/copyright"

src="$(unpack libzip)"
cmake_build libzip "$src" \
  -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF \
  -DENABLE_WINDOWS_CRYPTO=OFF -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF \
  -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
keep_licence libzip "$src/LICENSE" "$src/debian/copyright"

src="$(unpack curl)"
cmake_build curl "$src" \
  -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_USE_MBEDTLS=OFF -DCURL_USE_WOLFSSL=OFF \
  -DCURL_USE_BEARSSL=OFF -DCURL_USE_NSS=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF \
  -DCURL_USE_GSSAPI=OFF -DUSE_NGHTTP2=OFF -DUSE_LIBIDN2=OFF -DUSE_WIN32_IDN=OFF \
  -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DENABLE_ARES=OFF \
  -DCURL_DISABLE_DICT=ON -DCURL_DISABLE_FTP=ON -DCURL_DISABLE_GOPHER=ON -DCURL_DISABLE_IMAP=ON \
  -DCURL_DISABLE_LDAP=ON -DCURL_DISABLE_LDAPS=ON -DCURL_DISABLE_MQTT=ON -DCURL_DISABLE_POP3=ON \
  -DCURL_DISABLE_RTSP=ON -DCURL_DISABLE_SMB=ON -DCURL_DISABLE_SMTP=ON -DCURL_DISABLE_TELNET=ON \
  -DCURL_DISABLE_TFTP=ON -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none -DENABLE_UNIX_SOCKETS=OFF \
  -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF -DCURL_LTO=OFF
keep_licence curl "$src/COPYING" "$src/debian/copyright"

cmake_build googletest /usr/src/googletest -DINSTALL_GTEST=ON -DBUILD_GMOCK=ON
keep_licence googletest /usr/share/doc/googletest/copyright

# nlohmann-json: headers and CMake package files as Debian installs them.
mkdir -p "$prefix/include" "$prefix/share/cmake"
cp -r /usr/include/nlohmann "$prefix/include/"
cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
keep_licence nlohmann-json /usr/share/doc/nlohmann-json3-dev/copyright

# zlib and the mingw-w64 runtime come with the toolchain's Debian packages.
keep_licence zlib /usr/share/doc/libz-mingw-w64-dev/copyright
mkdir -p "$cache/licenses/mingw-w64-runtime"
cp /usr/share/doc/mingw-w64-common/copyright "$cache/licenses/mingw-w64-runtime/copyright.mingw-w64"
cp /usr/share/doc/gcc-mingw-w64-base/copyright "$cache/licenses/mingw-w64-runtime/copyright.gcc"

for k in $(printf '%s\n' "${!version[@]}" | sort); do
  echo "$k ${version[$k]} (Debian)"
done >"$cache/licenses/VERSIONS.txt"
stamp_text >"$stamp"
echo "Windows dependencies built:"
for k in $(printf '%s\n' "${!version[@]}" | sort); do
  echo "  $k ${version[$k]}"
done
