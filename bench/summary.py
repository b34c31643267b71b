#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The summary table at the end of scripts/bench.sh: every headline figure of
the run, its reference (measured side by side in the same run), their ratio
and the goal, with met or not met.

Usage: summary.py LOG
LOG holds the benchmarks' output, each after a line "=== SECTION"; a figure
is a line "name value". A row's reference is another figure of its section,
or a number (a fixed bound such as a lateness limit)."""
import sys

PROGRAM = 'program_bench'
X = 'x_bench'
SCROLLER = 'scroller_bench'
DECODE = 'decode_bench'
LATENESS = 'timer_lateness_bench'
LATENESS_NOBODY = 'timer_lateness_bench as an ordinary user (nobody)'
PEER = 'peer_bench'
PEER_NOBODY = 'peer_bench as an ordinary user (nobody)'

# (what, section, figure, reference figure, goal on the ratio: (op, bound) or None, unit)
ROWS = [
    ('CPU/tick Timer, Xvfb, vs bare+label', X, 'x_timer_cpu_us_per_tick', 'x_bare_label_cpu_us_per_tick',
     ('<=', 1.0), 'us'),
    ('CPU/tick Timer, Xvfb, vs bare', X, 'x_timer_cpu_us_per_tick', 'x_bare_cpu_us_per_tick', ('<=', 1.2), 'us'),
    ('CPU/tick MMTimer, Xvfb, vs bare+label', X, 'x_mmtimer_cpu_us_per_tick', 'x_bare_label_cpu_us_per_tick',
     ('<=', 1.0), 'us'),
    ('CPU/tick MMTimer, Xvfb, vs bare', X, 'x_mmtimer_cpu_us_per_tick', 'x_bare_cpu_us_per_tick', ('<=', 1.2), 'us'),
    ('CPU/tick both, Xvfb, vs bare+label', X, 'x_both_cpu_us_per_tick', 'x_bare_label_cpu_us_per_tick',
     ('<=', 1.0), 'us'),
    ('CPU/tick both, Xvfb, vs bare', X, 'x_both_cpu_us_per_tick', 'x_bare_cpu_us_per_tick', ('<=', 1.2), 'us'),
    ('CPU/tick Timer1, offscreen, vs bare+label', PROGRAM, 'timer1_idle_cpu_us_per_tick',
     'bare_qt_label_idle_cpu_us_per_tick', ('<=', 1.0), 'us'),
    ('CPU/tick Timer1, offscreen, vs bare', PROGRAM, 'timer1_idle_cpu_us_per_tick', 'bare_qt_idle_cpu_us_per_tick',
     ('<=', 1.2), 'us'),
    ('CPU/tick MMTimer1, offscreen, vs bare+label', PROGRAM, 'mm_idle_cpu_us_per_tick',
     'bare_qt_label_idle_cpu_us_per_tick', ('<=', 1.0), 'us'),
    ('CPU/tick MMTimer1, offscreen, vs bare', PROGRAM, 'mm_idle_cpu_us_per_tick', 'bare_qt_idle_cpu_us_per_tick',
     ('<=', 1.2), 'us'),
    ('CPU/tick both, offscreen, vs bare+label', PROGRAM, 'both_idle_cpu_us_per_tick',
     'bare_qt_label_idle_cpu_us_per_tick', ('<=', 1.0), 'us'),
    ('CPU/tick both, offscreen, vs bare', PROGRAM, 'both_idle_cpu_us_per_tick', 'bare_qt_idle_cpu_us_per_tick',
     ('<=', 1.2), 'us'),
    ('start-up to window mapped vs bare', X, 'startup_ms', 'bare_qt_startup_ms', ('<=', 1.1), 'ms'),
    ('peak RSS vs bare', X, 'peak_rss_mb', 'bare_qt_peak_rss_mb', ('<=', 1.1), 'MB'),
    ('start-up vs bare with its label', X, 'startup_ms', 'bare_qt_label_startup_ms', ('<=', 1.1), 'ms'),
    ('peak RSS vs bare with its label', X, 'peak_rss_mb', 'bare_qt_label_peak_rss_mb', ('<=', 1.1), 'MB'),
    ('one tick vs memcpy', SCROLLER, 'tick_ns', 'memcpy_ns', ('<=', 1.1), 'ns'),
    ('MMTimer1 p99 late, UI busy vs idle', PROGRAM, 'mm_busy_p99_us', 'mm_idle_p99_us', ('<=', 2.0), 'us'),
    ('MMTimer1 ticks, UI busy: delivered/due', PROGRAM, 'mm_busy_ticks_delivered', 'mm_busy_ticks_due',
     ('>=', 1.0), ''),
    ('Timer1 ticks/s, UI busy vs idle', PROGRAM, 'timer1_busy_ticks_per_s', 'timer1_idle_ticks_per_s',
     ('<', 0.9), '/s'),
    ('BMP decode vs Qt', DECODE, 'decode_ours_ms', 'decode_qt_ms', None, 'ms'),
    ('CopyRect vs memcpy', DECODE, 'copyrect_ms', 'memcpy_ms', None, 'ms'),
]
for section, who in ((LATENESS, 'root'), (LATENESS_NOBODY, 'nobody')):
    for period in ('1ms', '10ms'):
        ROWS += [
            (f'service p50 late {period}, {who}, vs nanosleep', section, f'svc_{period}_p50_us', f'ref_{period}_p50_us',
             ('<=', 1.05), 'us'),
            (f'service CPU {period}, {who}, vs nanosleep', section, f'svc_{period}_cpu_ms_per_s',
             f'ref_{period}_cpu_ms_per_s', ('<=', 1.05), 'ms/s'),
            (f'service ticks {period}, {who}: delivered/due', section, f'svc_{period}_ticks_delivered',
             f'svc_{period}_ticks_due', ('>=', 1.0), ''),
        ]

# The timer service against its peers (peer_bench), as root and as nobody.
# Figures are "<timer>_<workload>_<figure>"; ours is ours_r0, ours_r1 and
# ours_r10 by resolution.
def ticks_rows(who, section, timer, work):
    return [
        (f'{timer} ticks {work}, {who}: delivered/due', section, f'{timer}_{work}_ticks_delivered',
         f'{timer}_{work}_ticks_due', ('>=', 1.0), ''),
        (f'{timer} ticks {work}, {who}: early/due', section, f'{timer}_{work}_ticks_early',
         f'{timer}_{work}_ticks_due', ('<=', 0.0), ''),
    ]


for section, who in ((PEER, 'root'), (PEER_NOBODY, 'nobody')):
    for work, half in (('1000x10ms', 1.0), ('10000x100ms', 0.5), ('100000x1s', 0.5)):
        t = 'ours_r1'
        ROWS += [
            (f'{t} CPU {work}, {who}, vs libuv', section, f'{t}_{work}_cpu_ms_per_s', f'libuv_{work}_cpu_ms_per_s',
             ('<=', half), 'ms/s'),
            *ticks_rows(who, section, t, work),
            (f'{t} p99 late {work}, {who}, vs 1.1 ms', section, f'{t}_{work}_p99_us', 1100.0, ('<=', 1.0), 'us'),
            (f'{t} wake-ups {work}, {who}, vs fewest', section, f'{t}_{work}_wakeups_per_s',
             f'{t}_{work}_min_wakeups_per_s', ('<=', 1.05), '/s'),
            (f'{t} thread CPU {work}, {who}, vs floor', section, f'{t}_{work}_thread_cpu_ms_per_s',
             f'{t}_{work}_floor_cpu_ms_per_s', ('<=', 1.3), 'ms/s'),
        ]
    t, work = 'ours_r10', '1000x10ms'
    ROWS += [
        (f'{t} CPU {work}, {who}, vs libuv', section, f'{t}_{work}_cpu_ms_per_s', f'libuv_{work}_cpu_ms_per_s',
         ('<=', 0.5), 'ms/s'),
        *ticks_rows(who, section, t, work),
        (f'{t} p99 late {work}, {who}, vs 10.1 ms', section, f'{t}_{work}_p99_us', 10100.0, ('<=', 1.0), 'us'),
    ]
    for work in ('1x1ms', '1x10ms', '1000x10ms', '10000x100ms', '100000x1s'):
        t = 'ours_r0'
        for peer in ('asio', 'timerfd'):
            ROWS.append((f'{t} CPU {work}, {who}, vs {peer}', section, f'{t}_{work}_cpu_ms_per_s',
                         f'{peer}_{work}_cpu_ms_per_s', ('<=', 1.0), 'ms/s'))
        ROWS += ticks_rows(who, section, t, work)
    # One timer, the program's first: lateness against one timerfd and
    # cyclictest (which cannot run as nobody), CPU against the timerfd.
    for work in ('1x1ms', '1x10ms'):
        for t in ('ours_r0', 'ours_r1'):
            for peer in ('timerfd', 'cyclictest') if who == 'root' else ('timerfd',):
                for q in ('p50', 'p99'):
                    ROWS.append((f'{t} first timer {q} late {work}, {who}, vs {peer}', section,
                                 f'{t}_{work}_{q}_us', f'{peer}_{work}_{q}_us', ('<=', 1.05), 'us'))
            ROWS.append((f'{t} first timer CPU {work}, {who}, vs timerfd', section, f'{t}_{work}_cpu_ms_per_s',
                         f'timerfd_{work}_cpu_ms_per_s', ('<=', 1.05), 'ms/s'))


def read_log(path):
    figures, section = {}, None
    with open(path, errors='replace') as f:
        for line in f:
            line = line.rstrip('\n')
            if line.startswith('=== '):
                section = line[4:].strip()
                figures.setdefault(section, {})
                continue
            parts = line.split()
            if section is None or len(parts) != 2:
                continue
            try:
                figures[section][parts[0]] = float(parts[1])
            except ValueError:
                pass
    return figures


def number(value, unit):
    text = f'{value:.0f}' if abs(value) >= 100 else f'{value:.3g}'
    return f'{text} {unit}'.strip()


def main(argv):
    if len(argv) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    figures = read_log(argv[0])
    header = ('figure', 'value', 'reference', 'ratio', 'goal')
    table = []
    for what, section, name, ref, goal, unit in ROWS:
        have = figures.get(section, {})
        fixed = isinstance(ref, float)
        if name not in have or not (fixed or ref in have):
            table.append((what, '-', '-', '-', 'not measured'))
            continue
        value, reference = have[name], ref if fixed else have[ref]
        ratio = value / reference if reference else float('nan')
        if goal is None:
            verdict = ''
        else:
            op, bound = goal
            met = {'<=': ratio <= bound, '>=': ratio >= bound, '<': ratio < bound}[op]
            verdict = f'{op} {bound:g}: {"met" if met else "NOT met"}'
        table.append((what, number(value, unit), number(reference, unit), f'{ratio:.3f}', verdict))
    widths = [max(len(row[i]) for row in [header] + table) for i in range(len(header))]
    print('=== summary (value and reference measured side by side in this run)')
    for row in [header, tuple('-' * w for w in widths)] + table:
        print('  '.join(cell.ljust(w) if i in (0, 4) else cell.rjust(w) for i, (cell, w) in
                        enumerate(zip(row, widths))).rstrip())
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
