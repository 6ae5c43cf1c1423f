#!/bin/sh
# Becomes a private Xvfb (exec): the one place that says how every test and script starts
# its X server. scripts/xvfb.sh runs it for the scripts, tests/support/xprogram.cpp for
# the C++ tests.
# Usage: xvfb-server.sh FD [XVFB-ARGUMENTS...]
# Xvfb chooses a free display itself and writes its number and a newline on descriptor FD
# once it accepts connections, so that servers started at the same time never collide.
# -noreset: a server that resets when its last client leaves refuses new ones meanwhile.
# Without arguments the screen is 1280x1024x24.
fd="$1"
shift
[ "$#" -gt 0 ] || set -- -screen 0 1280x1024x24
exec Xvfb -displayfd "$fd" -nolisten tcp -noreset "$@"
