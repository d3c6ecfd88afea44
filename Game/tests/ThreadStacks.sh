# Helper of the window tests (sourced): what a program that gave no sign was doing.
#
# thread_stacks PID FILE: the stack of every thread of the running program PID, written to FILE, so that
# a program stuck on a busy machine says where (a lock, the X server, the network) instead of only that
# a sign did not come. Needs gdb; without it, or when the program is gone, nothing is written.
thread_stacks() {
  local pid=$1 file=$2
  command -v gdb >/dev/null || return 0
  kill -0 "$pid" 2>/dev/null || return 0
  { echo "threads of $pid, $(date -u +%T) (load $(cut -d' ' -f1-3 /proc/loadavg)):"
    ps -L -o tid,stat,pcpu,time,wchan:32 -p "$pid" || true
    timeout 120 gdb -p "$pid" -batch -ex "thread apply all bt 30" 2>&1 | grep -av '^\[New LWP' || true
  } >"$file" 2>&1
  echo "the stacks of its threads: $(realpath "$file")"
}
