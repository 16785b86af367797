#!/usr/bin/env python3
"""Prints the README's table of figures from one run of quorvex_bench.

    build/bench/quorvex_bench --benchmark_out=bench.json --benchmark_out_format=json
    python3 bench/make_table.py bench.json
"""
import json
import sys

UNIT_TO_US = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}


def load(path):
    with open(path) as f:
        run = json.load(f)
    rows = {}
    for b in run["benchmarks"]:
        name = b["name"].replace("/manual_time", "").replace("/iterations:1/real_time", "")
        rows[name] = b
    return run["context"], rows


def us(b):
    return b["real_time"] * UNIT_TO_US[b["time_unit"]]


def fmt_time(micro):
    if micro < 1:
        return "%.0f ns" % (micro * 1e3)
    if micro < 1000:
        return "%.3g µs" % micro
    return "%.3g ms" % (micro / 1e3)


def mib(kib):
    return "%.1f MiB" % (kib / 1024.0)


def steady_row(label, name, r, prefix, floor):
    return ("| %s (`%s`) | %s | %s | %s | **%.2f** | %g | %g | %s |"
            % (label, name, fmt_time(r[prefix + "median_us"]), fmt_time(r[prefix + "p90_us"]),
               fmt_time(r[prefix + "p99_us"]), r[prefix + "p99_over_median"],
               r[prefix + "minor_faults_per_op"], r[prefix + "allocs_per_op"], floor))


def steady_table(rows):
    out = ["| operation, steady state | median | p90 | p99 | p99 / median | minor page faults per operation "
           "| heap allocations per operation | compared with |",
           "|---|---|---|---|---|---|---|---|"]
    for size in ("160/120", "320/240", "640/480"):
        r = rows.get("BM_RequestPath/" + size)
        if r is not None:
            w, h = size.split("/")
            out.append(steady_row("request tick %s × %s" % (w, h), "BM_RequestPath/" + size, r, "",
                                  "memcpy of the octets it copies: %s (p99 / median %.2f), **%.2f×**"
                                  % (fmt_time(r["copies_floor_us"]), r.get("copies_p99_over_median", 0),
                                     r["copies_ratio"])))
    r = rows.get("BM_RequestPath/640/480")
    if r is not None and "write_median_us" in r:
        out.append(steady_row("source `write()` of a 640 × 480 set, reader keeping up", "BM_RequestPath/640/480",
                              r, "write_", "memcpy of the set %s: %.2f×" % (fmt_time(r["write_copy_floor_us"]),
                                                                          r["write_copy_ratio"])))
    f = rows.get("BM_WriteFullBuffer/640/480")
    if f is not None:
        out.append(steady_row("`write()` of a 640 × 480 set into a full buffer", "BM_WriteFullBuffer/640/480",
                              f, "", "memcpy of the set %s: %.2f×" % (fmt_time(f["copy_floor_us"]),
                                                                    f["copy_ratio"])))
    return out


def main():
    context, rows = load(sys.argv[1])
    out = []
    add = out.append
    add("| figure | this run | compared with | target |")
    add("|---|---|---|---|")
    for name, label in (("BM_IdleCycle_Idle", "idle cycle, creation idle"),
                        ("BM_IdleCycle_WaitingNilConsumer", "idle cycle, waiting, consumer nil")):
        if name in rows:
            add("| %s (`%s`) | %s per cycle | — | under 1 µs |" % (label, name, fmt_time(us(rows[name]))))
    for size in ("160/120", "320/240", "640/480"):
        r = rows.get("BM_RequestPath/" + size)
        m = rows.get("BM_MemcpyFloor/" + size)
        if r is None:
            continue
        w, h = size.split("/")
        add("| request %s × %s (`BM_RequestPath/%s`) | median %s per request (mean %s), %.2f MB moved, "
            "%.3g ns per pixel | its eleven image copies by memcpy %s: **%.2f×** (one memcpy of as many "
            "octets %s: %.2f×); one memcpy of the octets it moves %s (`BM_MemcpyFloor/%s`: %s): %.2f× "
            "| within 1.15× of a memcpy of the octets it copies |"
            % (w, h, size, fmt_time(r["median_us"]), fmt_time(us(r)), r["octets"] / 1e6,
               r.get("ns_per_pixel", 0), fmt_time(r["copies_floor_us"]), r["copies_ratio"],
               fmt_time(r["copies_single_us"]), r["copies_single_ratio"],
               fmt_time(r["floor_us"]), size, fmt_time(us(m)) if m else "—", r["floor_ratio"]))
    for kind, label in (("in_process", "provider in this process"),
                        ("tcp_loopback", "provider process, TCP loopback"),
                        ("unix_socket", "provider process, Unix socket")):
        p = rows.get("BM_PollWaiting/" + kind)
        c = rows.get("BM_PollCompletion/" + kind)
        if p is None or c is None:
            continue
        add("| poll, %s (`BM_PollWaiting/%s`, `BM_PollCompletion/%s`) | waiting cycle %s; completion "
            "cycle with acknowledgement %s | — | — |" % (label, kind, kind, fmt_time(us(p)), fmt_time(us(c))))
    p = rows.get("BM_PeriodicContext")
    if p is not None:
        add("| periodic context at 1000 Hz, %d ticks (`BM_PeriodicContext`) | lateness median %.1f µs, "
            "p99 %.1f µs, max %.0f µs; %d missed; %.0f ticks/s | a bare thread sleeping on the same "
            "absolute deadlines: median %.1f µs, p99 %.1f µs, max %.0f µs, %d missed | — |"
            % (p["ec_ticks"], p["ec_median_us"], p["ec_p99_us"], p["ec_max_us"], p["ec_missed"],
               p["ec_ticks_per_s"], p["bare_median_us"], p["bare_p99_us"], p["bare_max_us"],
               p["bare_missed"]))
        add("| CPU of the periodic context, idle component (`BM_PeriodicContext`) | %.2f %% of one core "
            "(whole process %.2f %%) | the bare sleeping thread: %.2f %% | under 1 %% |"
            % (p["ec_thread_cpu_pct"], p["process_cpu_pct"], p["bare_thread_cpu_pct"]))
    f = rows.get("BM_MemoryFlood")
    if f is not None:
        add("| peak RSS, three inputs flooded, %d sets of %s (`BM_MemoryFlood`) | %s: %s over the "
            "baseline of %s | bound 3 inputs × buffer.length 8 × set = %s | bounded |"
            % (f["sets_written"], mib(f["set_kib"]), mib(f["peak_rss_kib"]),
               mib(f["peak_over_baseline_kib"]), mib(f["baseline_rss_kib"]), mib(f["bound_kib"])))
    q = rows.get("BM_MemoryRequests")
    if q is not None:
        add("| RSS over %d requests of 640 × 480 (`BM_MemoryRequests`) | %s after 1 %%, %s after 10 %%, "
            "%s after 50 %%, %s at the end; peak %s | growth from 10 %% to the end: %s | flat |"
            % (q["requests"], mib(q["rss_1pct_kib"]), mib(q["rss_10pct_kib"]), mib(q["rss_50pct_kib"]),
               mib(q["rss_100pct_kib"]), mib(q["peak_rss_kib"]), mib(q["growth_10_to_100pct_kib"])))
    print("\n".join(out))
    print()
    print("\n".join(steady_table(rows)))
    print()
    print("Run on %d CPUs at %.0f MHz, load average %s, %s; Google Benchmark library built as %s."
          % (context["num_cpus"], context["mhz_per_cpu"],
             " ".join("%.2f" % l for l in context.get("load_avg", [])), context["date"],
             context.get("library_build_type", "?")))


if __name__ == "__main__":
    main()
