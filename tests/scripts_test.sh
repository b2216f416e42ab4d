#!/bin/sh
# What scripts/run.sh and scripts/test.sh ask of apt and of CMake. Both run
# as they are, with the deps.sh they call, copied into a folder of their own,
# on a machine where nothing is installed: dpkg-query knows no package, and
# apt-get, cmake and ctest are stand-ins that note their arguments, beside a
# program that notes it was started. run.sh must ask apt for what building and
# running the program needs and for nothing only the tests or the packages
# need; test.sh for all of that. Then their settings configure a real build
# folder of the sources, run.sh, test.sh and run.sh again, one after the other
# as a user runs them in one build/: run.sh must leave no test and no
# benchmark to build, test.sh all of them, whatever the folder's cache held
# before.
set -eu
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

root=$work/root
mkdir -p "$root/scripts" "$root/build" "$work/bin"
for script in run.sh test.sh build.sh deps.sh; do
    cp "$source/scripts/$script" "$root/scripts/"
done
for tool in cmake ctest apt-get; do
    printf '#!/bin/sh\necho "$*" >>"%s/%s.log"\n' "$work" "$tool" >"$work/bin/$tool"
done
printf '#!/bin/sh\nexit 1\n' >"$work/bin/dpkg-query"
printf '#!/bin/sh\nexec "$@"\n' >"$work/bin/sudo"
printf '#!/bin/sh\necho started >>"%s/program.log"\n' "$work" >"$root/build/kestravo-albums"
chmod +x "$work/bin/"* "$root/build/kestravo-albums"
real_cmake=$(command -v cmake)

# Runs a script with the stand-ins, keeps the packages it asked apt to
# install in $work/<script>.packages, one a line, and prints the settings its
# configure step gave (what follows "-B build").
settings_of() {
    rm -f "$work/cmake.log" "$work/apt-get.log"
    PATH="$work/bin:$PATH" bash "$root/scripts/$1" >/dev/null
    grep -e '^install ' "$work/apt-get.log" | tr ' ' '\n' | grep -v -e '^install$' -e '^-' |
        sort -u >"$work/$1.packages" || true
    configure=$(grep -e '-S \. -B build ' "$work/cmake.log") || {
        echo "$1 did not configure build/"
        cat "$work/cmake.log"
        exit 1
    }
    grep -q -e '^--build build' "$work/cmake.log" || { echo "$1 did not build build/"; exit 1; }
    echo "${configure#*-B build }"
}

# Configures the real build folder with the settings and prints the test and
# benchmark targets it would build.
targets_after() {
    # shellcheck disable=SC2086 # the settings are words without blanks
    "$real_cmake" -S "$source" -B "$work/real" $1 >"$work/configure.log" 2>&1 || {
        cat "$work/configure.log"
        exit 1
    }
    "$real_cmake" --build "$work/real" --target help | grep -E -o '\b(tst_|bench_)[a-z0-9_]+' |
        grep -v '_autogen$' | sort -u | tr '\n' ' '
}

run_settings=$(settings_of run.sh)
[ "$(cat "$work/program.log")" = started ] || { echo "run.sh did not start the program"; exit 1; }
test_settings=$(settings_of test.sh)
grep -q -e '--output-on-failure' "$work/ctest.log" || { echo "test.sh did not run the tests"; exit 1; }
echo "run.sh: $run_settings"
echo "test.sh: $test_settings"

# Prints those of the packages named that the script did not ask for.
lacking() {
    script=$1
    shift
    for package in "$@"; do
        grep -qx -e "$package" "$work/$script.packages" || printf '%s ' "$package"
    done
}
echo "run.sh asks apt for: $(tr '\n' ' ' <"$work/run.sh.packages")"
echo "test.sh asks apt for: $(tr '\n' ' ' <"$work/test.sh.packages")"
# Building and running: the compiler, CMake, Qt Widgets and WebEngine,
# libcurl, the fonts and Qt's Russian texts.
running="cmake g++ qt6-base-dev qt6-webengine-dev libcurl4-openssl-dev fonts-wine qt6-translations-l10n"
# The tests besides: their HTTP servers, https and gzip, the benchmarks, the
# menu entry's check, the Debian package and the Windows installer, the
# Windows branches under Wine, and the close on a display of its own.
testing="libcpp-httplib-dev libssl-dev zlib1g-dev libbenchmark-dev desktop-file-utils dpkg-dev file
    nsis g++-mingw-w64-x86-64 wine64 xvfb openbox xdotool wmctrl x11-utils"
# shellcheck disable=SC2086 # the lists are words without blanks
missing=$(lacking run.sh $running)
[ -z "$missing" ] || { echo "run.sh does not install: $missing"; exit 1; }
# shellcheck disable=SC2086
missing=$(lacking test.sh $running $testing)
[ -z "$missing" ] || { echo "test.sh does not install: $missing"; exit 1; }
extra=$(grep -E -e '^(wine|nsis|libbenchmark|libcpp-httplib|g\+\+-mingw|mingw|gcc-mingw)' \
    "$work/run.sh.packages" | tr '\n' ' ' || true)
[ -z "$extra" ] || { echo "run.sh installs what only the tests or the packages need: $extra"; exit 1; }

for step in run test run; do
    if [ "$step" = run ]; then
        built=$(targets_after "$run_settings")
        [ -z "$built" ] || { echo "after run.sh, build/ builds: $built"; exit 1; }
    else
        built=$(targets_after "$test_settings")
        for needed in tst_mainwindow tst_quiet bench_list bench_startup; do
            case " $built" in
            *" $needed "*) ;;
            *) echo "after test.sh, build/ does not build $needed (builds: $built)"; exit 1 ;;
            esac
        done
    fi
    echo "after $step.sh: ${built:-no test and no benchmark}"
done
