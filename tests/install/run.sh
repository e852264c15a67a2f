#!/usr/bin/env bash
# Installs the build into a temporary prefix, checks what is installed, then
# builds the minimal C99 host against it twice, with find_package and with
# pkg-config, and runs both, and the installed enwconv, on the letter sample.
# Usage: run.sh BUILD_DIR SOURCE_DIR [SANITIZE_FLAGS]
set -euo pipefail
build=$1
src=$2
sanitize=${3:-}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix
letter=$src/examples/letter.enw

cmake --install "$build" --prefix "$prefix" >"$tmp/install.log"

libdir=$(dirname "$(find "$prefix" -name 'libenwfilter.so.1.0.0' | head -n 1)")
[ -n "$libdir" ] && [ -d "$libdir" ] || { echo "FAIL: libenwfilter.so.1.0.0 not installed"; exit 1; }
for f in "$prefix/include/enwfilter.h" "$libdir/libenwfilter.so.1" "$libdir/libenwfilter.so" \
         "$libdir/cmake/enwfilter/enwfilterConfig.cmake" "$libdir/pkgconfig/enwfilter.pc" "$prefix/bin/enwconv" \
         "$prefix/include/enwfilter_version.h" "$prefix/share/man/man1/enwconv.1" \
         "$prefix/share/doc/enwfilter/LICENSE" "$prefix/share/doc/enwfilter/CHANGELOG.md"; do
    [ -e "$f" ] || { echo "FAIL: $f not installed"; exit 1; }
done
soname=$(readelf -d "$libdir/libenwfilter.so.1.0.0" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = "libenwfilter.so.1" ] || { echo "FAIL: soname '$soname'"; exit 1; }

flags="-std=c99 -Wall -Wextra -Werror -pedantic $sanitize"

# find_package
cmake -S "$src/tests/install/consumer" -B "$tmp/cmake-build" -G Ninja \
    -DCMAKE_PREFIX_PATH="$prefix" -DHOST_SOURCE="$src/examples/minimal_host.c" \
    -DCMAKE_C_FLAGS="$sanitize" -DCMAKE_EXE_LINKER_FLAGS="$sanitize" >"$tmp/configure.log" ||
    { cat "$tmp/configure.log"; exit 1; }
cmake --build "$tmp/cmake-build" >"$tmp/build.log" || { cat "$tmp/build.log"; exit 1; }

# pkg-config
export PKG_CONFIG_PATH="$libdir/pkgconfig"
[ "$(pkg-config --modversion enwfilter)" = "1.0.0" ] || { echo "FAIL: pkg-config --modversion"; exit 1; }
# shellcheck disable=SC2046,SC2086
cc $flags "$src/examples/minimal_host.c" $(pkg-config --cflags --libs enwfilter) -o "$tmp/host-pc"

"$prefix/bin/enwconv" --encoding raw "$letter" >"$tmp/expected"
"$prefix/bin/enwconv" "$letter" | cmp - "$src/examples/letter.txt"
LD_LIBRARY_PATH="$libdir" "$tmp/cmake-build/minimal_host" "$letter" | cmp - "$tmp/expected"
LD_LIBRARY_PATH="$libdir" "$tmp/host-pc" "$letter" | cmp - "$tmp/expected"
echo "install: all passed"
