#!/bin/sh
# What scripts/run.sh and scripts/test.sh ask of CMake. Both run as they are,
# copied into a folder of their own, with cmake and ctest standing in that
# note their arguments and a program that notes it was started; then their
# settings configure a real build folder of the sources, run.sh, test.sh and
# run.sh again, one after the other as a user runs them in one build/:
# run.sh must leave no test and no benchmark to build, test.sh all of them,
# whatever the folder's cache held before.
set -eu
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

root=$work/root
mkdir -p "$root/scripts" "$root/build" "$work/bin"
cp "$source/scripts/run.sh" "$source/scripts/test.sh" "$source/scripts/build.sh" "$root/scripts/"
# Installing packages is not what is tested here.
printf '#!/bin/sh\nexit 0\n' >"$root/scripts/deps.sh"
for tool in cmake ctest; do
    printf '#!/bin/sh\necho "$*" >>"%s/%s.log"\n' "$work" "$tool" >"$work/bin/$tool"
done
printf '#!/bin/sh\necho started >>"%s/program.log"\n' "$work" >"$root/build/kestravo-albums"
chmod +x "$root/scripts/deps.sh" "$work/bin/cmake" "$work/bin/ctest" "$root/build/kestravo-albums"
real_cmake=$(command -v cmake)

# Runs a script with the stand-ins and prints the settings its configure
# step gave (what follows "-B build").
settings_of() {
    rm -f "$work/cmake.log"
    PATH="$work/bin:$PATH" bash "$root/scripts/$1" >/dev/null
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
