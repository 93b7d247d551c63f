"""Where a session's processor time goes: per step and per kind of process
(the program, the X server, the window manager, xdotool runs, the tools
that check the results, this driver itself), read cheaply from the kernel's
own counts.

A process that ends and is waited for adds its time to this process's
children's count (getrusage); the long-lived ones (the program, the X
server, the window manager) are read from /proc while they run and from
wait4 when they end, so their time is told apart from the tools'.
"""
import os
import resource
import subprocess

TICK = os.sysconf("SC_CLK_TCK")
KINDS = ("program", "xvfb", "wm", "xdotool", "tools", "driver")


def children_cpu():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime


class Measured(subprocess.Popen):
    """A process whose processor time (with its waited-for children's) is
    known while it runs and after it was waited for."""
    kind = "program"
    ended_cpu = None

    def _wait4(self, pid, flags):
        got, status, usage = os.wait4(pid, flags)
        if got == pid and got != 0:
            self.ended_cpu = usage.ru_utime + usage.ru_stime
        return got, status

    def _try_wait(self, wait_flags):
        try:
            return self._wait4(self.pid, wait_flags)
        except ChildProcessError:
            return self.pid, 0

    def _internal_poll(self, _deadstate=None, **_):
        return super()._internal_poll(_deadstate, _waitpid=self._wait4)

    def cpu(self):
        if self.ended_cpu is not None:
            return self.ended_cpu
        try:
            with open("/proc/%d/stat" % self.pid) as f:
                fields = f.read().rpartition(")")[2].split()
            # utime, stime, cutime, cstime: fields 14-17 of the line.
            return sum(int(v) for v in fields[11:15]) / TICK
        except (OSError, ValueError, IndexError):
            return getattr(self, "last_cpu", 0.0)


class Costs:
    """Cumulative processor seconds by kind; a step's cost is the
    difference of two readings."""

    def __init__(self):
        self.processes = []  # every Measured started, by kind
        self.xdotool = 0.0  # added by each run's own children's count
        self.xdotool_runs = 0
        self.xdotool_by = {}  # runs by their first command

    def track(self, process, kind):
        process.kind = kind
        self.processes.append(process)
        return process

    def reading(self):
        out = dict.fromkeys(KINDS, 0.0)
        reaped = 0.0
        for p in self.processes:
            cpu = p.cpu()
            p.last_cpu = cpu
            out[p.kind] += cpu
            if p.ended_cpu is not None:
                reaped += p.ended_cpu
        times = os.times()
        out["driver"] = times.user + times.system
        out["xdotool"] = self.xdotool
        out["tools"] = max(0.0, children_cpu() - reaped - self.xdotool)
        return out

    @staticmethod
    def between(before, after):
        return {k: round(after[k] - before[k], 2) for k in KINDS}


def table(rows):
    """Rows of (name, seconds, cost by kind) as text, with their sum."""
    lines = ["%-34s %6s %7s  %s" % ("step", "wall", "cpu", "  ".join("%7s" % k for k in KINDS))]
    total = dict.fromkeys(KINDS, 0.0)
    wall = 0.0
    for name, seconds, cost in rows:
        wall += seconds
        for k in KINDS:
            total[k] += cost[k]
        lines.append("%-34s %6.1f %7.1f  %s" % (name[:34], seconds, sum(cost.values()),
                                                 "  ".join("%7.1f" % cost[k] for k in KINDS)))
    lines.append("%-34s %6.1f %7.1f  %s" % ("(all)", wall, sum(total.values()),
                                             "  ".join("%7.1f" % total[k] for k in KINDS)))
    return "\n".join(lines)


# The one account of this session's process.
COSTS = Costs()
