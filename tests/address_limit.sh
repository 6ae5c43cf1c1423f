#!/bin/sh
# Runs a command with its address space limited: address_limit.sh KILOBYTES COMMAND...
limit="$1"
shift
ulimit -v "$limit" || exit 125
exec "$@"
