#!/bin/bash
# When the terminal's input ends (its other side closes: read gives EIO or
# end of file) the program ends cleanly with status 1 instead of spinning;
# with SIGHUP not ignored, the hang-up ends it with 128 + 1. No controlling
# terminal at all: one line on standard error and status 1.
set -u
build="$1"

python3 - "$build/doxview" <<'PYTHON'
import fcntl, os, pty, resource, select, signal, struct, sys, termios, time

program = sys.argv[1]

class TimedOut(Exception):
    pass

def timed_out(*_):
    raise TimedOut()

def run(ignore_hangup):
    pid, master = pty.fork()
    if pid == 0:
        if ignore_hangup:
            signal.signal(signal.SIGHUP, signal.SIG_IGN)
        os.environ["TERM"] = "xterm"
        os.execv(program, [program])
    fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    # Wait for the menu: the input ends while the program waits on it.
    seen = b""
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline and b"Use our own viewer" not in seen:
        ready, _, _ = select.select([master], [], [], 0.1)
        if ready:
            try:
                chunk = os.read(master, 65536)
            except OSError:
                break
            if not chunk:
                break
            seen += chunk
    if b"Use our own viewer" not in seen:
        sys.exit("FAIL: the menu never showed")
    os.close(master)
    # The end, waited for in wait4 until it comes or the alarm rings after
    # 3 seconds.
    signal.signal(signal.SIGALRM, timed_out)
    signal.alarm(3)
    try:
        _, status, usage = os.wait4(pid, 0)
        return status, usage.ru_utime + usage.ru_stime
    except TimedOut:
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
        sys.exit("FAIL: the program did not end when its input ended")
    finally:
        signal.alarm(0)

status, cpu = run(ignore_hangup=True)
if not os.WIFEXITED(status) or os.WEXITSTATUS(status) not in (0, 1):
    sys.exit("FAIL: end of input gave status %r" % status)
if cpu > 1.0:
    sys.exit("FAIL: %.2f s of CPU: the program spun" % cpu)
status, cpu = run(ignore_hangup=False)
if not (os.WIFSIGNALED(status) and os.WTERMSIG(status) == signal.SIGHUP) and not (
        os.WIFEXITED(status) and os.WEXITSTATUS(status) in (0, 1)):
    sys.exit("FAIL: hang-up gave status %r" % status)
PYTHON
[ $? = 0 ] || exit 1

# No controlling terminal: a new session without one.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
setsid -w "$build/doxview" </dev/null >"$work/out" 2>"$work/err"
status=$?
[ "$status" = 1 ] || { echo "FAIL: without a terminal the status is $status"; exit 1; }
[ -s "$work/out" ] && { echo "FAIL: output on stdout without a terminal"; exit 1; }
[ "$(wc -l <"$work/err")" = 1 ] || { echo "FAIL: not one line on stderr"; cat "$work/err"; exit 1; }
echo "terminal input end: ok"
