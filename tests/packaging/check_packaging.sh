#!/usr/bin/env bash
# check_packaging.sh CHECK CMAKE CPACK BUILD_DIR WORK_DIR VERSION
#   installed_files: cmake --install puts every file where the desktop looks for it
#   desktop_entry:   desktop-file-validate accepts the installed menu entry, which opens a file
#                    of each kind the program reads
#   metainfo:        appstreamcli validate accepts the installed AppStream metainfo
#   deb:             cpack makes tavrel_VERSION_amd64.deb with the right control fields and files
#   lintian:         Debian's own checker reports no error and no warning on that package
# Exit 0: passed; 1: failed; 77: a tool the check needs is missing (CTest reports a skip).
set -euo pipefail
check=$1 cmake=$2 cpack=$3 build=$4 work=$5 version=$6
app_id=io.tavrel.Tavrel

fail() { echo "FAIL: $*" >&2; exit 1; }
need() { command -v "$1" >/dev/null || { echo "SKIP: $1 is not installed (Debian package $2)"; exit 77; }; }

# Paths below the prefix, as both a staged install and the package must hold them.
files=(
  bin/tavrel
  bin/tavrel-cli
  share/applications/tavrel.desktop
  share/icons/hicolor/64x64/apps/tavrel.png
  share/icons/hicolor/scalable/apps/tavrel.svg
  share/metainfo/$app_id.metainfo.xml
  share/man/man1/tavrel.1.gz
  share/man/man1/tavrel-cli.1.gz
  share/doc/tavrel/copyright
  share/doc/tavrel/changelog.gz
)

rm -rf "$work"
mkdir -p "$work"
install_to() {
  "$cmake" --install "$build" --prefix "$1" >"$work/install.log" 2>&1 || { cat "$work/install.log" >&2; fail "cmake --install"; }
}

case $check in
installed_files)
  stage=$work/usr
  install_to "$stage"
  for f in "${files[@]}"; do
    [ -s "$stage/$f" ] || fail "not installed: $f"
  done
  [ -x "$stage/bin/tavrel" ] && [ -x "$stage/bin/tavrel-cli" ] || fail "the programs are not executable"
  got=$("$stage/bin/tavrel-cli" --version)
  [ "$got" = "tavrel-cli $version" ] || fail "tavrel-cli --version printed '$got', not 'tavrel-cli $version'"
  # PNG signature, then IHDR: width and height (big-endian) and colour type 6 (RGBA, for the
  # icon's transparent corners).
  header=$(od -An -tx1 -N26 "$stage/share/icons/hicolor/64x64/apps/tavrel.png" | tr -d ' \n')
  [ "$header" = "89504e470d0a1a0a0000000d4948445200000040000000400806" ] ||
    fail "the PNG icon is not a 64 x 64 RGBA PNG: $header"
  grep -q "<svg" "$stage/share/icons/hicolor/scalable/apps/tavrel.svg" || fail "the scalable icon is not SVG"
  ;;
desktop_entry)
  need desktop-file-validate desktop-file-utils
  install_to "$work/usr"
  entry=$work/usr/share/applications/tavrel.desktop
  desktop-file-validate "$entry" || fail "desktop-file-validate rejects tavrel.desktop"
  # The program opens the one file it is given, so file managers offer it for every kind it reads.
  grep -qx 'Exec=tavrel %f' "$entry" || fail "Exec does not hand the program one file"
  mime_types=(image/jpeg image/png image/bmp image/gif image/x-icon image/vnd.microsoft.icon image/x-pcx
              image/heic image/heif image/avif image/webp image/tiff)
  listed=$(sed -n 's/^MimeType=//p' "$entry")
  [ "$(grep -c '^MimeType=' "$entry")" = 1 ] || fail "not one MimeType line"
  [ "$listed" = "$(printf '%s;' "${mime_types[@]}")" ] || fail "MimeType lists '$listed'"
  ;;
metainfo)
  need appstreamcli appstream
  install_to "$work/usr"
  metainfo=$work/usr/share/metainfo/$app_id.metainfo.xml
  appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects the metainfo"
  grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo's release is not $version"
  ;;
deb)
  need dpkg-deb dpkg
  (cd "$work" && "$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$work") >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack -G DEB"; }
  deb=$work/tavrel_${version}_amd64.deb
  [ -f "$deb" ] || fail "no $(basename "$deb"); made: $(ls "$work")"
  field() { dpkg-deb -f "$deb" "$1"; }
  [ "$(field Package)" = tavrel ] || fail "Package is '$(field Package)'"
  [ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)'"
  [ "$(field Architecture)" = amd64 ] || fail "Architecture is '$(field Architecture)'"
  [ -n "$(field Maintainer)" ] || fail "no Maintainer"
  [ -n "$(field Description)" ] || fail "no Description"
  # Versions come from the binaries' libraries; only the names are checked.
  depends=", $(field Depends | sed -E 's/ \([^)]*\)//g'),"
  for p in libc6 libqt6widgets6 libqt6gui6 libqt6core6 qt6-qpa-plugins qt6-translations-l10n libjpeg62-turbo \
           libpng16-16 libwebp7 libwebpdemux2 libheif1 libtiff6 fonts-wqy-microhei; do
    [[ "$depends" == *", $p,"* ]] || fail "Depends lacks $p: $depends"
  done
  # Each line of the long description within the 80 columns Debian's tools show.
  long=$(field Description | awk 'length($0) > 80')
  [ -z "$long" ] || fail "description lines longer than 80 characters: $long"
  listing=$(dpkg-deb -c "$deb" | awk '{print $NF}')
  for f in "${files[@]}"; do
    grep -qx "\./usr/$f" <<<"$listing" || fail "the package lacks /usr/$f"
  done
  ;;
lintian)
  need lintian lintian
  (cd "$work" && "$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$work") >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack -G DEB"; }
  deb=$work/tavrel_${version}_amd64.deb
  # Errors and warnings only; lintian's informational notes are no fault of the package.
  report=$(lintian --fail-on none "$deb" 2>/dev/null | grep -E '^[EW]: ' || true)
  [ -z "$report" ] || fail "lintian: $report"
  dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/tavrel/changelog.gz | zcat | head -n1 |
    grep -q "^tavrel ($version)" || fail "the changelog's latest entry is not $version"
  ;;
*)
  fail "unknown check '$check'"
  ;;
esac
echo "PASS: $check"
