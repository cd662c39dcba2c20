#!/usr/bin/env bash
# Runs every test of the build folder $1 through CTest, under one X server for the whole run
# (the end-to-end tests open real windows). Sound goes to OpenAL Soft's null output.
set -euo pipefail
build=${1:-build}
export ALSOFT_DRIVERS=null QUARN_VSYNC=0
if [ -n "${HOLLOWAY_TEST_DISPLAY:-}" ]; then  # an X server the caller already runs
  export DISPLAY=$HOLLOWAY_TEST_DISPLAY
  exec ctest --test-dir "$build" --output-on-failure -j2 "${@:2}"
fi
# -noreset: by default the X server resets when its last client leaves, and a test that connects during the
# reset finds no display (two tests ending together, then a third starting, made window tests fail at random).
exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" \
  ctest --test-dir "$build" --output-on-failure -j2 "${@:2}"
