#!/bin/sh
# Makes the Windows installer of a build with CPack's NSIS generator, its
# makensis set to make ANSI installers unless the script asks for Unicode
# (the default of makensis on Windows; Debian's makes Unicode ones) and to
# leave the installer's strings uncompressed, so that they can be read. Then
# checks that the Russian names are stored in UTF-16, not as question marks,
# and that there is no licence page. Exit code 77 (skipped) where makensis is
# missing.
set -eu
build=$1
if ! command -v makensis >/dev/null 2>&1; then
    echo "skipped: makensis is not installed (Debian: nsis)"
    exit 77
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

cat >"$out/makensis" <<'EOF'
#!/bin/sh
exec makensis "-XUnicode false" "-XSetCompress off" "$@"
EOF
chmod +x "$out/makensis"
cpack --config "$build/CPackConfig.cmake" -G NSIS -B "$out" \
    -D CPACK_NSIS_EXECUTABLE="$out/makensis" >"$out/cpack.log" 2>&1 || {
    cat "$out/cpack.log"
    cat "$out"/_CPack_Packages/*/NSIS/NSISOutput.log 2>/dev/null || true
    exit 1
}
installer=$(ls "$out"/kestravo-albums-*.exe)
echo "installer: $(basename "$installer"), $(stat -c %s "$installer") bytes"

# Bytes as " xx xx ...", so that a pattern matches at byte boundaries only.
hex() { od -An -v -tx1 | tr -d '\n'; }
bytes=$(hex <"$installer")
count() { printf '%s' "$bytes" | grep -o -F -- "$1" | wc -l; }
utf16() { printf '%s' "$1" | iconv -f UTF-8 -t UTF-16LE | hex; }

name="Генератор альбомов KESTRAVO"
names=$(count "$(utf16 "$name")")
shortcuts=$(count "$(utf16 "$name.lnk")")
echo "in UTF-16: the name $names times, as the Start-menu entry $shortcuts times"
# The entry is made and taken away again; the name alone is the display name.
[ "$shortcuts" -ge 1 ] || { echo "the Start-menu entry is not stored in UTF-16"; exit 1; }
[ "$names" -gt "$shortcuts" ] || { echo "the display name is not stored in UTF-16"; exit 1; }
garbled="????????? ???????? KESTRAVO"
if [ "$(count "$(printf '%s' "$garbled" | hex)")" -ne 0 ] ||
    [ "$(count "$(utf16 "$garbled")")" -ne 0 ]; then
    echo "the Russian names are stored as question marks"
    exit 1
fi
licence="No license provided"
if [ "$(count "$(printf '%s' "$licence" | hex)")" -ne 0 ] ||
    [ "$(count "$(utf16 "$licence")")" -ne 0 ]; then
    echo "the installer shows CPack's placeholder licence"
    exit 1
fi
echo "no licence page"
# Stored uncompressed: the settings that ship, with https on, byte for byte.
[ "$(count "$(hex <"$build/params.ini")")" -ge 1 ] || {
    echo "the installer lacks the params.ini of the build"
    exit 1
}
grep -qx 'https=1' "$build/params.ini" || { echo "params.ini does not turn https on"; exit 1; }
