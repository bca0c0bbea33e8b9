#!/usr/bin/env python3
"""Writes BENCHMARKS.md from the JSON output of one run of tls1_bench.

Every figure comes from the JSON: the medians, spreads and labels of the runs, and the comparisons
and machine facts that the program wrote into the context. Only the explanations are fixed text.

    write_report.py RUN.json BENCHMARKS.md [LOAD_AVERAGE_AT_END]
"""
import json
import re
import sys

SUFFIX = re.compile(r"/(?:iterations|repeats|repetitions|min_time|min_warmup_time|threads):"
                    r"|/real_time|/manual_time")

# Why an operation costs what it costs beside raw OpenSSL, from profiling with callgrind (this
# machine has no hardware counters for perf). Shown under the tables.
EXPLANATIONS = {
    "sign": "The library opens the key file and decodes the PEM key on every call, because the "
            "key is never kept in memory between calls; the raw read-the-key-then-sign does "
            "the same and is the comparison that counts. Beside a key already in memory the "
            "library pays twice for that rule: once for OpenSSL 3.0's PEM key decoders (they "
            "try the key formats one by one; the key read share above), and once because a "
            "key fresh from a file is used for the first time on every call, so OpenSSL sets "
            "up its RSA blinding values anew each time (callgrind shows BN_BLINDING_create_param "
            "as the difference), which a key kept in memory renews only now and then. "
            "Both costs are fixed by the rule that the key is read on every call.",
    "verify": "Beside the raw verification of the decoded bytes the library decodes the Base64 "
              "text with a BIO chain and takes its own reference to the public key; callgrind "
              "counts few more instructions than on the raw side, next to the RSA public "
              "operation.",
    "lookup": "The library reads the file with the same PEM reader; its extra work is two path "
              "copies and the object's allocation.",
    "fromPublicKey": "The library copies the text into a memory BIO before reading it; the "
                     "raw side reads it in place.",
    "toPem": "Both sides write the PEM text into a memory BIO. The library then reads it into a "
             "zero-filled buffer, cuts it at its first zero byte, and hands the step's result "
             "and a freshly built message text to the failure check, as it is required to. "
             "(The buffer is now the result string itself, one copy fewer than before, and the "
             "failure check clears OpenSSL's error queue only when it holds entries.)",
    "fingerprint": "The digest is the same X509_digest on both sides. The library writes each "
                   "of the 20 bytes with Boost.Format and \"%1$02x\", as it is required to; "
                   "Boost.Format sets up an output stream (with its locale) for every argument, "
                   "and callgrind puts most of the library's instructions there. "
                   "The raw side writes the hex digits from a table. The ratio sits near the goal "
                   "of 3 and is fixed by the required formatting, not by the library's own code.",
    "generated object": "A certificate that OpenSSL built and signed in memory keeps no "
                        "encoding of its own, so every toPem and fingerprint encodes it anew; a "
                        "certificate read from a file reuses the bytes it was read from. The "
                        "raw side pays the same on a certificate it built itself.",
    "generate": "Both sides draw the same random bytes (the benchmark seeds OpenSSL's random "
                "source, the same seed for each pair), so each pair searches the same prime "
                "candidates. The library's extra work is the task's thread, the host name "
                "and address look-ups through the operating system's resolver on every "
                "generation (required; the raw side looks them up once before timing), and "
                "writing each file to a temporary name, flushing it to the disk and renaming it "
                "(the raw side writes the two files in place). Next to the RSA-4096 key search "
                "these are small. The row generate/raw_one_seed repeats one seed's generation, the "
                "same work each time: its spread is the machine's own, and where it is wider "
                "than the 5% of the goal, the ratio of the medians and the median of the paired "
                "ratios move with it from run to run.",
    "scaling": "Every generation of one batch draws the same random bytes, so the batch's time "
               "is one generation's time when the generations really run side by side. The "
               "generations share no lock of the library's but the short one around putting "
               "the files in place; they share OpenSSL's locks on its random source and its "
               "look-ups. Compare the library's rows with the raw rows: where both scale alike, "
               "the loss is the machine's (cores busy with other work, or slower when many "
               "are busy), not the library's.",
}


# Counters of the generation benchmarks; see generation_benchmarks.cpp.
COUNTERS = ("busy_share", "cpu_s_per_generation")


def base_name(run):
    return SUFFIX.split(run["run_name"])[0]


def seconds(run, field="real_time"):
    unit = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[run["time_unit"]]
    return run[field] * unit


def collect(runs):
    """Per benchmark: median, min, max (seconds), cv, repetitions, labels."""
    table = {}
    for run in runs:
        if run.get("error_occurred"):
            sys.exit(f"the run has a failed benchmark: {run['name']}: {run.get('error_message')}")
        entry = table.setdefault(base_name(run), {"seeds": {}, "single": None})
        if run["run_type"] == "aggregate":
            name = run["aggregate_name"]
            if name == "cv":
                entry["cv"] = run["real_time"]
            elif name in ("median", "min", "max"):
                entry[name] = seconds(run)
            if name == "median":
                entry["counters"] = {k: run[k] for k in COUNTERS if k in run}
            entry["repetitions"] = run["repetitions"]
        else:
            entry["single"] = seconds(run)
            entry.setdefault("single_counters", {k: run[k] for k in COUNTERS if k in run})
            match = re.match(r"seed=(\d+) key=(\S+)", run.get("label", ""))
            if match:
                entry["seeds"][match.group(1)] = (seconds(run), match.group(2))
    for entry in table.values():
        entry.setdefault("median", entry["single"])
        entry.setdefault("counters", entry.get("single_counters", {}))
        entry.setdefault("repetitions", 1)
    return table


def comparisons(context):
    result = []
    for key in sorted(k for k in context if k.startswith("tls1.comparison.")):
        label, numerator, denominator, kind, goal = context[key].split("|")
        result.append({"label": label, "numerator": numerator, "denominator": denominator,
                       "kind": kind, "goal": float(goal)})
    return result


def show_time(value):
    if value is None:
        return "–"
    for unit, scale in (("s", 1.0), ("ms", 1e-3), ("µs", 1e-6)):
        if value >= scale:
            return f"{value / scale:.3g} {unit}"
    return f"{value / 1e-9:.3g} ns"


def verdict(value, comparison):
    goal = comparison["goal"]
    if goal == 0:
        return "", ""
    at_least = comparison["kind"] == "scaling"
    met = value >= goal if at_least else value <= goal
    return (f"≥ {goal:.2f}" if at_least else f"≤ {goal:.2f}"), ("met" if met else "**missed**")


def fastest_ratio(table, first, second):
    one, other = table[first].get("min"), table[second].get("min")
    return f"{one / other:.3f}" if one and other else "–"


def pairing(table, first, second):
    """Seeds run on both sides, how many drew the same key, and the median per-seed ratio."""
    one, other = table[first]["seeds"], table[second]["seeds"]
    common = sorted(set(one) & set(other), key=int)
    same = sum(1 for seed in common if one[seed][1] == other[seed][1])
    ratios = sorted(one[seed][0] / other[seed][0] for seed in common)
    middle = len(ratios) // 2
    if not ratios:
        return 0, 0, None
    median = ratios[middle] if len(ratios) % 2 else (ratios[middle - 1] + ratios[middle]) / 2
    return len(common), same, median


def main(source, target, load_at_end=None):
    with open(source, encoding="utf-8") as handle:
        data = json.load(handle)
    context, table = data["context"], collect(data["benchmarks"])
    wanted = comparisons(context)
    cores = int(context.get("tls1.cores", context.get("num_cpus", 0)))

    def median(name):
        value = table.get(name, {}).get("median")
        if value is None:
            sys.exit(f"the run has no figure for {name}")
        return value

    lines = [
        "# Benchmarks: the library beside raw OpenSSL",
        "",
        f"Written by `./dev bench` from the run of {context['date']}; every figure below comes "
        "from that run's JSON output. Do not edit by hand: run `./dev bench` again.",
        "",
        "| Machine | |",
        "|---|---|",
        f"| Cores | {cores} |",
        f"| OpenSSL | {context.get('tls1.openssl_version', 'unknown')} |",
        f"| Load average (1, 5, 15 min) when the run began | "
        f"{context.get('tls1.load_average_at_start', 'unknown')} |",
        f"| Load average when the run ended | {load_at_end or 'not recorded'} |",
        f"| Run | {context.get('tls1.mode', 'unknown')} |",
        "",
        "Both sides of each comparison run in the same process and run, on the same certificate, "
        "key and message (a 1 KiB message; the certificate and its RSA-4096 key were generated "
        "by the library and read back from its files). The operations are timed on an object "
        "read back with `lookup`, as the raw side reads the files; the rows marked *generated "
        "object* time the object that `generate` hands out, whose certificate OpenSSL built in "
        "memory and re-encodes on every use, beside a certificate the raw generation built in "
        "memory the same way. Times are wall-clock medians of the repetitions; the repetitions "
        "of all benchmarks are run in random order, interleaved, so that a change of load on "
        "the machine falls on both sides alike. The last column sets the fastest repetition of "
        "each side beside the other's: load on the machine only ever slows a repetition down, "
        "so where the medians are disturbed, the fastest repetitions show the work itself.",
        "",
        "## Library ÷ raw",
        "",
        "| Operation | Library (median) | Raw (median) | Library ÷ raw | Goal | | "
        "Fastest repetitions, library ÷ raw |",
        "|---|---|---|---|---|---|---|",
    ]
    for comparison in wanted:
        if comparison["kind"] == "paired":
            seeds, _, paired = pairing(table, comparison["numerator"], comparison["denominator"])
            if paired is not None:
                lines.append(f"| {comparison['label']} (median of the {seeds} per-seed ratios) "
                             f"| | | {paired:.3f} | | | |")
            continue
        if comparison["kind"] != "ratio":
            continue
        library, raw = median(comparison["numerator"]), median(comparison["denominator"])
        goal, met = verdict(library / raw, comparison)
        raw_name = comparison["denominator"].split("/", 1)[1].replace("_", " ")
        fastest = fastest_ratio(table, comparison["numerator"], comparison["denominator"])
        lines.append(f"| {comparison['label']} ({raw_name}) | {show_time(library)} | "
                     f"{show_time(raw)} | {library / raw:.3f} | {goal} | {met} | {fastest} |")

    for comparison in wanted:
        if comparison["kind"] == "share":
            part, whole = median(comparison["numerator"]), median(comparison["denominator"])
            lines += ["", f"Of a raw read-the-key-then-sign ({show_time(whole)}), reading the key "
                      f"takes {show_time(part)}: a share of {part / whole:.1%}."]

    lines += ["", "## Generation: spread over the seeds", "",
              "| Benchmark | Repetitions | Median | Min | Max | Coefficient of variation |",
              "|---|---|---|---|---|---|"]
    for name in sorted(n for n in table if n.startswith("generate")):
        entry = table[name]
        cv = f"{entry['cv']:.1%}" if "cv" in entry else "–"
        lines.append(f"| {name} | {entry['repetitions']} | {show_time(entry['median'])} | "
                     f"{show_time(entry.get('min'))} | {show_time(entry.get('max'))} | {cv} |")
    seeds, same, paired = pairing(table, "generate/library", "generate/raw")
    paired_text = f"{paired:.3f}" if paired is not None else "–"
    lines += ["", f"Seeds run on both sides: {seeds}; of these, {same} drew the same key on both "
              "sides (checked from the public keys), so each pair did the same key search. The "
              f"median over the seeds of library ÷ raw, pair by pair, is {paired_text} (the "
              "ratio of the medians is in the first table)."]

    scaling = [c for c in wanted if c["kind"] == "scaling"]
    if scaling:
        lines += ["", "## Concurrent generation", "",
                  f"Throughput of N generations at once as a ratio to N × the throughput of one "
                  f"(1.00 is linear scaling); the goal applies up to the core count ({cores}), "
                  "at most 8.", "",
                  "The busy share is the process's CPU time over N × the batch's wall time: near "
                  "1.00 when every generation computed all the while, lower when some waited (a "
                  "lock, no free core). CPU time per generation rising with N at a busy share "
                  "near 1.00 means the same work ran slower on busier cores.", "",
                  "| Side | At once | Batch (median) | Generations per second | Scaling | Goal | "
                  "| Busy share | CPU time per generation |",
                  "|---|---|---|---|---|---|---|---|---|"]
        for comparison in scaling:
            side = comparison["denominator"].split("/")[1]
            count = int(comparison["denominator"].rsplit("/", 1)[1])
            one, many = median(comparison["numerator"]), median(comparison["denominator"])
            goal, met = verdict(one / many, comparison)
            counters = table[comparison["denominator"]]["counters"]
            if count == 2:
                base = table[comparison["numerator"]]["counters"]
                lines.append(f"| {side} | 1 | {show_time(one)} | {1 / one:.2f} | | | | "
                             f"{base.get('busy_share', 0):.2f} | "
                             f"{show_time(base.get('cpu_s_per_generation'))} |")
            lines.append(f"| {side} | {count} | {show_time(many)} | {count / many:.2f} | "
                         f"{one / many:.2f} | {goal} | {met} | "
                         f"{counters.get('busy_share', 0):.2f} | "
                         f"{show_time(counters.get('cpu_s_per_generation'))} |")

    lines += ["", "## Where the time goes", ""]
    for key, text in EXPLANATIONS.items():
        lines.append(f"- **{key}**: {text}")
    lines += ["", "## Reading these figures", "",
              "- The machine is a virtual machine whose cores may be shared, and other builds "
              "and tests may run beside the benchmark; the load average above shows how busy it "
              "was. That disturbs the concurrent generations most, and ratios of the "
              "microsecond operations move by a few per cent from run to run.",
              "- Google Benchmark, as Debian ships it, says it was built as a debug library; "
              "that concerns its own bookkeeping outside the timed loops.",
              f"- Machine context as the benchmark library saw it: {context.get('num_cpus')} "
              f"CPUs at {context.get('mhz_per_cpu')} MHz, CPU scaling "
              f"{'on' if context.get('cpu_scaling_enabled') else 'off or unknown'}.", ""]
    with open(target, "w", encoding="utf-8") as handle:
        handle.write("\n".join(lines))


if __name__ == "__main__":
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    main(*sys.argv[1:])
