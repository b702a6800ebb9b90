#!/bin/sh
# What WebKitWebDriver starts in the program's place: runs the program with the arguments it was given,
# its standard error going to QUARVEL_E2E_PROGRAM_LOG, and adds a last line there saying how the program
# ended (its exit status, or the signal that ended it), so that a session that dies leaves its cause.
#
# The program runs in a subshell of its own: the driver ends what it started with SIGKILL once the
# session's connection drops, and the subshell, which that does not reach, still writes the last line.
# With QUARVEL_E2E_GDB=1 the program runs under gdb, which adds every thread's backtrace when the
# program is stopped by a fault.
log=${QUARVEL_E2E_PROGRAM_LOG:-/dev/null}
program=${QUARVEL_E2E_PROGRAM:?the program to run}

(
  if [ "${QUARVEL_E2E_GDB:-}" = 1 ]; then
    # Signals the view's engine uses for its own ends (thread suspension, child exits) pass through.
    gdb -q -batch -ex "set print thread-events off" -ex "set print inferior-events off" \
      -ex "handle SIGPIPE SIGUSR1 SIGUSR2 SIGCHLD SIG32 SIG33 SIG34 nostop noprint pass" \
      -ex run -ex "thread apply all bt 40" --args "$program" "$@" >>"$log" 2>&1
  else
    "$program" "$@" 2>>"$log"
  fi
  status=$?
  if [ "$status" -gt 128 ]; then
    signal=$((status - 128))
    echo "quarvel-e2e: the program was ended by signal $signal (SIG$(kill -l "$signal"))" >>"$log"
  else
    echo "quarvel-e2e: the program exited with status $status" >>"$log"
  fi
  exit "$status"
) &
wait "$!"
