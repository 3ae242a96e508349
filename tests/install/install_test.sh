#!/usr/bin/env bash
# The installed tree and its use by another project, in the steps ctest runs:
#   install_test.sh install    cmake --install into a staging prefix, then
#                              move it (the tree must not depend on its place)
#   install_test.sh tree       what the tree holds: programs, data, manual,
#                              desktop entry, icons; no build paths or flags
#   install_test.sh headers    every installed header compiles on its own
#   install_test.sh symbols    built shared, each library exports its API and
#                              none of its inner pieces
#   install_test.sh cmake      examples/consumer through find_package: it
#                              converts the test bitmap and opens one file
#                              of each format by name (TPicture::LoadFromFile)
#   install_test.sh pkgconfig  the same source with one compiler call
#   install_test.sh deb        cpack -G DEB: its dependencies and content, and
#                              lintian without errors
# From ctest: HENKAN_BUILD, HENKAN_SOURCE, WORK, CXX, CONSUMER_LINK_FLAGS,
# DECODE_CHECK (tests/install/decode_check.cpp).
set -euo pipefail
prefix=$WORK/prefix.moved
bitmap=$prefix/share/henkan/502_32bit.bmp

fail() { echo "FAIL: $*" >&2; exit 1; }

# The three outputs of OUT decode through libjpeg, giflib and libpng at the
# test bitmap's size.
check_outputs() { "$DECODE_CHECK" 128 128 "$1.jpg" "$1.gif" "$1.png"; }

step_install() {
  rm -rf "$WORK"
  mkdir -p "$WORK"
  cmake --install "$HENKAN_BUILD" --prefix "$WORK/staging" >/dev/null
  mv "$WORK/staging" "$prefix"
}

step_tree() {
  cd "$prefix"
  for f in bin/henkan-convert share/henkan/503_24bit.bmp share/henkan/502_32bit.bmp \
           lib/cmake/henkan/henkanConfig.cmake lib/cmake/henkan/henkanConfigVersion.cmake \
           lib/pkgconfig/henkan.pc include/henkan/raster/Graphics.h share/man/man1/henkan-convert.1.gz; do
    [[ -f $f ]] || fail "$f is not installed"
  done
  [[ -f lib/libhenkan_png.a || -f lib/libhenkan_png.so ]] || fail "no library installed"
  # Internal headers stay in the source tree: the raster's, and the
  # reduction's lookups, ditherers and row access with their fast paths.
  local internal
  for internal in raster/raster_internal.h gif/reduction/color_lookup.h gif/reduction/ditherers.h \
                  gif/reduction/dib_access.h gif/reduction/reduction_engine.h platform/wide_paths.h; do
    [[ ! -e include/henkan/$internal ]] || fail "an internal header is installed: $internal"
  done
  if grep -rl "HENKAN_WIDE_PATHS" include/henkan; then
    fail "an installed header reads HENKAN_WIDE_PATHS"
  fi

  # Nothing a consumer reads points into the build or carries our flags.
  if grep -rlE -e "$HENKAN_BUILD" -e "$HENKAN_SOURCE" -e "$WORK/staging" lib/cmake lib/pkgconfig; then
    fail "build paths in the installed package files"
  fi
  if grep -rlE -e "-W(all|extra|error)" -e "sanitize" lib/cmake lib/pkgconfig; then
    fail "our build flags in the installed package files"
  fi
  # The wide paths are the libraries' own business: no consumer is told.
  if grep -q "HENKAN_WIDE_PATHS" lib/pkgconfig/henkan.pc lib/cmake/henkan/*.cmake; then
    fail "HENKAN_WIDE_PATHS in the installed package files"
  fi

  grep -q "^Usage: henkan-convert" <<<"$(bin/henkan-convert --help)" || fail "installed henkan-convert --help"
  bin/henkan-convert -f all -o "$WORK" "$bitmap" >/dev/null
  check_outputs "$WORK/Changed_502_32bit"

  gzip -t share/man/man1/henkan-convert.1.gz
  local manual
  manual=$(zcat share/man/man1/henkan-convert.1.gz)
  grep -q '^\.TH HENKAN-CONVERT "1"' <<<"$manual" || fail "man page header"
  grep -q -- 'no\\-premultiply' <<<"$manual" || fail "man page options"
  # The synopsis is written by hand: it must list every option --help
  # explains (the first name of each).
  local synopsis option
  synopsis=$(sed -n '/^\.SH SYNOPSIS/,/^\.SH [^S]/p' <<<"$manual" | sed -e 's/\\f[BRI]//g' -e 's/\\-/-/g')
  for option in $(bin/henkan-convert --help | grep -oE '^  --?[a-zA-Z][a-z-]*' | tr -d ' '); do
    grep -qE -- "(^|[[ ])$option([] ]|$)" <<<"$synopsis" || fail "man page synopsis lacks $option"
  done
  if command -v man >/dev/null; then
    grep -q "henkan-convert" <<<"$(MANPATH=$prefix/share/man man -P cat henkan-convert 2>/dev/null)" || fail "man henkan-convert"
  fi

  if [[ -x bin/henkan ]]; then
    local desktop=share/applications/henkan.desktop
    grep -qx "Name\[ja\]=画像形式の変換テスト" "$desktop" || fail "Japanese name"
    grep -qx "Categories=Graphics;" "$desktop" || fail "categories"
    grep -qx "Icon=henkan" "$desktop" || fail "icon name"
    for size in 16 32 48 64 128 256; do
      pngcheck -q "share/icons/hicolor/${size}x${size}/apps/henkan.png" || fail "icon ${size}"
    done
  fi
}

# With the flags pkg-config gives, as a consumer compiles it.
compile_header() {
  # shellcheck disable=SC2086
  echo "#include <$1>" | "$CXX" -std=c++20 -fsyntax-only -x c++ $CFLAGS - \
    || { echo "FAIL: $1 does not compile on its own" >&2; return 1; }
}

step_headers() {
  cd "$prefix/include"
  CFLAGS=$(PKG_CONFIG_PATH=$prefix/lib/pkgconfig pkg-config --cflags henkan)
  export -f compile_header
  export CFLAGS
  find henkan -name '*.h' | sort | xargs -P "$(nproc)" -I{} bash -c 'compile_header {}'
}

# The names of the henkan classes and functions a shared library exports,
# one a line: "henkan::TGIFImage::SaveToStream(...)", "vtable for
# henkan::TGIFFrame" and "typeinfo for henkan::GIFException" give TGIFImage,
# TGIFFrame and GIFException.
exported_names() {
  nm -D --defined-only -C "$1" | sed -E 's/^[0-9a-f]+ [A-Za-z] //' \
    | sed -E 's/^((typeinfo name|typeinfo|vtable|VTT|guard variable) for|(non-)?virtual thunk to) //' \
    | sed -nE 's/^henkan::([A-Za-z_][A-Za-z_0-9]*).*/\1/p' | sort -u
}

# Whether a header under the folders given defines class Name or declares
# function or variable Name: a forward declaration or a mention is not
# enough.
declared_in() {
  local name=$1
  shift
  grep -RqE -e "^(class|struct) (HENKAN_[A-Z_]+ )?$name( final)?( :| \{|$)" -e "HENKAN_EXCEPTION\($name," \
    -e "(^|[ *&])$name\(" -e "^extern .*[ *&]$name;" "$@"
}

step_symbols() {
  cd "$prefix/lib"
  [[ -e libhenkan_platform.so ]] || { echo "static libraries: nothing is exported"; exit 77; }
  local library name strays=()
  for library in libhenkan_*.so; do
    local declared=("$prefix/include/henkan")
    # A library's internal layer is exported for this project's other
    # libraries (the platform's, HENKAN_PLATFORM_INTERNAL).
    local module=${library#libhenkan_}
    local internal_root=$HENKAN_SOURCE/${module%.so}/internal
    [[ -d $internal_root ]] && declared+=("$internal_root")
    while read -r name; do
      declared_in "$name" "${declared[@]}" || strays+=("$library: $name")
    done < <(exported_names "$library")
  done
  ((${#strays[@]} == 0)) || fail "exported without being declared in an installed header (or an internal one of its library): ${strays[*]}"

  # And the contrary, on names each library must and must not show.
  local expected=(libhenkan_platform.so:TMemoryStream libhenkan_raster.so:TBitmap libhenkan_jpeg.so:TJPEGImage
                  libhenkan_gif.so:TGIFImage libhenkan_gif.so:TCustomGIFRenderer libhenkan_png.so:TPngImage
                  libhenkan_png.so:TChunkIHDR libhenkan_formats.so:FindFileFormat
                  libhenkan_formats.so:TPicture)
  local internal=(libhenkan_gif.so:TColorLookup libhenkan_gif.so:TFloydSteinbergDitherer
                  libhenkan_gif.so:TLZWEncoder libhenkan_gif.so:TColorQuantizer libhenkan_gif.so:TDIBWriter
                  libhenkan_png.so:TIdatDeflateState libhenkan_raster.so:PremultiplyAVX2
                  libhenkan_jpeg.so:TCompressContext)
  local pair
  for pair in "${expected[@]}"; do
    grep -qx "${pair#*:}" <(exported_names "${pair%%:*}") || fail "${pair%%:*} does not export ${pair#*:}"
  done
  for pair in "${internal[@]}"; do
    ! grep -qx "${pair#*:}" <(exported_names "${pair%%:*}") || fail "${pair%%:*} exports ${pair#*:}"
  done

  # A marked class exports every member, private ones too, unless the
  # member is marked hidden (HENKAN_GIF_HIDDEN and its kin). A sample of
  # private members that only their own library calls: each must still be
  # in the library (its full symbol table, when not stripped: a renamed
  # member fails here instead of passing unseen) and not among its exports.
  local private=(libhenkan_platform.so:TMemoryStream::GrowTo libhenkan_platform.so:TReplacingFileStream::Finish
                 libhenkan_raster.so:TBitmap::HandleNeeded libhenkan_jpeg.so:TJPEGImage::CompressSteps
                 libhenkan_gif.so:TGIFFrame::ImportTrueColor libhenkan_gif.so:TCustomGIFRenderer::Composite
                 libhenkan_png.so:TChunkIDAT::EncodeRowsAdam7 libhenkan_png.so:TPngImage::ShownRaster)
  local member full
  for pair in "${private[@]}"; do
    library=${pair%%:*}
    member="henkan::${pair#*:}("
    full=$(nm --defined-only -C "$library" 2>/dev/null || true)
    [[ -z $full ]] || grep -qF "$member" <<<"$full" || fail "$library does not define $member...): choose another private member"
    ! grep -qF "$member" <(nm -D --defined-only -C "$library") || fail "$library exports the private $member...)"
  done
  for library in libhenkan_*.so; do
    echo "$library: $(nm -D --defined-only "$library" | wc -l) exported symbols"
  done
}

step_cmake() {
  local build=$WORK/consumer-cmake
  cmake -S "$HENKAN_SOURCE/examples/consumer" -B "$build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_CXX_COMPILER="$CXX" -DCMAKE_EXE_LINKER_FLAGS="$CONSUMER_LINK_FLAGS" >/dev/null
  cmake --build "$build" >/dev/null
  "$build/consumer" "$bitmap" "$build/out"
  check_outputs "$build/out"
}

step_pkgconfig() {
  local out=$WORK/consumer-pc
  mkdir -p "$out"
  export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
  # shellcheck disable=SC2046,SC2086
  "$CXX" -std=c++20 "$HENKAN_SOURCE/examples/consumer/consumer.cpp" -o "$out/consumer" \
    $(pkg-config --cflags --libs henkan) $CONSUMER_LINK_FLAGS
  LD_LIBRARY_PATH=$prefix/lib "$out/consumer" "$bitmap" "$out/out"
  check_outputs "$out/out"
}

step_deb() {
  # Apart from the installed tree: cpack installs on its own.
  local out=$WORK.deb
  rm -rf "$out"
  cpack -G DEB -B "$out" --config "$HENKAN_BUILD/CPackConfig.cmake" >/dev/null
  local deb
  deb=$(echo "$out"/henkan_*.deb)
  [[ -f $deb ]] || fail "no henkan_*.deb"
  local depends
  depends=$(dpkg-deb -f "$deb" Depends)
  local needed=(zlib1g libjpeg62-turbo liblcms2-2 libgif7 libpng16-16 fonts-ipafont-gothic)
  local contents
  contents=$(dpkg-deb -c "$deb")
  grep -q '/usr/bin/henkan$' <<<"$contents" && needed+=(libqt6widgets6)
  for package in "${needed[@]}"; do
    [[ ",$depends," =~ [,\ ]$package[\ ,] ]] || fail "the package does not depend on $package: $depends"
  done
  for f in usr/bin/henkan-convert usr/share/henkan/502_32bit.bmp usr/share/doc/henkan/copyright \
           usr/share/man/man1/henkan-convert.1.gz usr/include/henkan/raster/Graphics.h; do
    grep -q " \./$f\$" <<<"$contents" || fail "$f is not in the package"
  done
  command -v lintian >/dev/null || fail "lintian is missing (scripts/setup installs it)"
  local report
  report=$(lintian "$deb" 2>/dev/null || true)
  echo "$report"
  ! grep -q '^E:' <<<"$report" || fail "lintian errors"
}

"step_$1"
