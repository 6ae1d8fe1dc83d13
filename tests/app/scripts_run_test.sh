#!/usr/bin/env bash
# scripts/run looks for a display before it builds anything; without one it installs only the
# virtual display that its advice names (when it is missing) and gives the advice; with one it
# builds the program alone and starts it in its own folder. Runs a copy of the scripts with
# stand-ins for cmake and the package tools on the PATH, so that nothing is installed or built
# for real.
# Usage: scripts_run_test.sh <repository>
set -euo pipefail
repo=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
root="$tmp/root"
mkdir -p "$root/scripts" "$root/src/res" "$tmp/bin"
cp "$repo/scripts/"* "$root/scripts/"
printf '[analog_num]\n0\n' >"$root/src/res/quorvant_30k.pdu"
export CALLS="$tmp/calls"

# Every package counts as installed but those named in $MISSING, which apt-get installs only
# while $INSTALLS is set; installing anything else would be a fault here.
cat >"$tmp/bin/dpkg-query" <<'STUB'
#!/usr/bin/env bash
package=${!#}
case " ${MISSING:-} " in *" $package "*) exit 1 ;; esac
printf 'install ok installed'
STUB
cat >"$tmp/bin/apt-get" <<'STUB'
#!/usr/bin/env bash
echo "apt-get $*" >>"$CALLS"
[ -n "${INSTALLS:-}" ]
STUB
cp "$tmp/bin/apt-get" "$tmp/bin/sudo"
# cmake notes its arguments; a configure makes the build folder, a build leaves a program there
# that notes where it runs and with what.
cat >"$tmp/bin/cmake" <<'STUB'
#!/usr/bin/env bash
echo "cmake $*" >>"$CALLS"
if [ "$1" = -S ]; then
  mkdir -p "$4"
elif [ "$1" = --build ]; then
  printf '#!/usr/bin/env bash\necho "tolvane $* in $(pwd)" >>"$CALLS"\n' >"$2/tolvane"
  chmod +x "$2/tolvane"
fi
STUB
chmod +x "$tmp/bin/"*
export PATH="$tmp/bin:$PATH"

fail() {
  echo "scripts/run: $*" >&2
  [ -f "$CALLS" ] && sed 's/^/  called: /' "$CALLS" >&2
  exit 1
}

# No display, the virtual display there: a message and status 1 at once, nothing installed or
# built.
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/scripts/run" 2>"$tmp/err" || status=$?
[ "$status" -eq 1 ] || fail "without a display it ended with status $status"
grep -q "there is no display" "$tmp/err" || fail "without a display it said: $(cat "$tmp/err")"
grep -q "xvfb-run -a scripts/run" "$tmp/err" || fail "it does not tell how to run without one"
[ ! -e "$CALLS" ] || fail "it installed or built without a display"

# No display on a fresh machine: the virtual display is installed first, so that the advice
# works; nothing else is installed and nothing is built.
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM MISSING="xvfb xauth" INSTALLS=1 \
  "$root/scripts/run" >/dev/null 2>"$tmp/err" || status=$?
[ "$status" -eq 1 ] || fail "on a fresh machine without a display it ended with status $status"
grep -q "xvfb-run -a scripts/run" "$tmp/err" || fail "on a fresh machine it said: $(cat "$tmp/err")"
grep -q "install .*--no-install-recommends xvfb xauth$" "$CALLS" ||
  fail "it did not install the virtual display before its advice"
! grep -q "^cmake" "$CALLS" || fail "it built without a display"
[ "$(grep -c install "$CALLS")" -eq 1 ] || fail "it installed more than the virtual display"
# An install that fails gives no advice that cannot work.
rm -f "$CALLS"
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM MISSING="xvfb" \
  "$root/scripts/run" >/dev/null 2>"$tmp/err" || status=$?
[ "$status" -ne 0 ] || fail "a failed install of the virtual display ended with status 0"
! grep -q "xvfb-run -a scripts/run" "$tmp/err" || fail "it advised xvfb-run that it could not install"
rm -f "$CALLS"

# A display: the program alone is built, then started in the build folder with the arguments.
DISPLAY=:99 JOBS=2 "$root/scripts/run" --port 1502 >/dev/null 2>&1 || fail "it failed with a display"
expected="cmake -S $root -B $root/build -DTOLVANE_SANITIZE=
cmake --build $root/build -j 2 --target tolvane
tolvane --port 1502 in $root/build"
[ "$(cat "$CALLS")" = "$expected" ] || fail "unexpected steps"
cmp -s "$root/src/res/quorvant_30k.pdu" "$root/build/quorvant_30k.pdu" ||
  fail "the point table is not next to the program"
echo "scripts/run: display checked first (the virtual display installed for its advice), the program alone built and started"
