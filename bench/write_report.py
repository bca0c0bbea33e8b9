#!/usr/bin/env python3
"""Writes BENCHMARKS.md from the JSON output of one run of tls1_bench.

Every figure comes from the JSON: the medians, spreads and labels of the runs, and the comparisons
and machine facts that the program wrote into the context. Only the explanations are fixed text.

    write_report.py RUN.json BENCHMARKS.md
"""
import json
import re
import sys

SUFFIX = re.compile(r"/(?:iterations|repeats|repetitions|min_time|min_warmup_time|threads):"
                    r"|/real_time|/manual_time")

# Why an operation costs what it costs beside raw OpenSSL, from profiling with callgrind (this
# machine has no hardware counters for perf). Shown under the tables.
EXPLANATIONS = {
    "sign": "Each call opens the key file and decodes the PEM key anew, because the key is "
            "never kept in memory between calls; the raw side that reads the key too does the "
            "same work. Against a key already in memory the library pays that read, and "
            "OpenSSL 3.0's PEM key decoders are slow (they try the key formats one by one): "
            "the key read share above is that cost.",
    "verify": "Beside the raw verification of the decoded bytes the library decodes the Base64 "
              "text with a BIO chain and takes its own reference to the public key; both are "
              "small next to the RSA public operation.",
    "lookup": "The library reads the file with the same PEM reader; its extra work is two path "
              "copies and the object's allocation.",
    "fromPublicKey": "The library copies the text into a memory BIO before reading it; the "
                     "raw side reads it in place.",
    "toPem": "Both sides write the PEM text into a memory BIO. The library then reads it "
             "into a zero-filled buffer that is cut at its first zero byte, and passes the "
             "step's result and message to the failure check, which builds a std::string "
             "for the message on every call.",
    "fingerprint": "The digest is the same X509_digest on both sides. The library writes each "
                   "of the 20 bytes with Boost.Format and \"%1$02x\", as it is required to; "
                   "Boost.Format sets up an output stream (with its locale) for every argument, "
                   "and that dominates. The raw side writes the hex digits from a table. This "
                   "cost is fixed by the required formatting, not by the library's own code.",
    "generate": "Both sides draw the same random bytes (the benchmark seeds OpenSSL's random "
                "source, the same seed for each pair), so each pair searches the same prime "
                "candidates. The library's extra work is the task's thread, the host name "
                "and address look-ups through the operating system's resolver on every "
                "generation (required; the raw side looks them up once before timing), and "
                "writing the files; the RSA-4096 key search dominates.",
    "scaling": "Every generation of one batch draws the same random bytes, so the batch's time "
               "is one generation's time when the generations really run side by side. Each "
               "generation's key search is independent; what they share is OpenSSL's own "
               "locks (its random source and provider look-ups) and the file system.",
}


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
        entry = table.setdefault(base_name(run), {"labels": [], "single": None})
        if run["run_type"] == "aggregate":
            name = run["aggregate_name"]
            if name == "cv":
                entry["cv"] = run["real_time"]
            elif name in ("median", "min", "max"):
                entry[name] = seconds(run)
            entry["repetitions"] = run["repetitions"]
        else:
            entry["single"] = seconds(run)
            if run.get("label"):
                entry["labels"].append(run["label"])
    for entry in table.values():
        entry.setdefault("median", entry["single"])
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


def pairing(table, first, second):
    """Seeds present on both sides, and how many of them drew the same key."""
    def keys(name):
        found = {}
        for label in table.get(name, {}).get("labels", []):
            match = re.match(r"seed=(\d+) key=(\S+)", label)
            if match:
                found[match.group(1)] = match.group(2)
        return found
    one, other = keys(first), keys(second)
    common = sorted(set(one) & set(other), key=int)
    return len(common), sum(1 for seed in common if one[seed] == other[seed])


def main(source, target):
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
        "the machine falls on both sides alike.",
        "",
        "## Library ÷ raw",
        "",
        "| Operation | Library (median) | Raw (median) | Library ÷ raw | Goal | |",
        "|---|---|---|---|---|---|",
    ]
    for comparison in wanted:
        if comparison["kind"] != "ratio":
            continue
        library, raw = median(comparison["numerator"]), median(comparison["denominator"])
        goal, met = verdict(library / raw, comparison)
        raw_name = comparison["denominator"].split("/", 1)[1].replace("_", " ")
        lines.append(f"| {comparison['label']} ({raw_name}) | {show_time(library)} | "
                     f"{show_time(raw)} | {library / raw:.3f} | {goal} | {met} |")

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
    seeds, same = pairing(table, "generate/library", "generate/raw")
    lines += ["", f"Seeds run on both sides: {seeds}; of these, {same} drew the same key on both "
              "sides (checked from the public keys), so the pairs did the same key search."]

    scaling = [c for c in wanted if c["kind"] == "scaling"]
    if scaling:
        lines += ["", "## Concurrent generation", "",
                  f"Throughput of N generations at once as a ratio to N × the throughput of one "
                  f"(1.00 is linear scaling); the goal applies up to the core count ({cores}), "
                  "at most 8.", "",
                  "| Side | At once | Batch (median) | Generations per second | Scaling | Goal | |",
                  "|---|---|---|---|---|---|---|"]
        for comparison in scaling:
            side = comparison["denominator"].split("/")[1]
            count = int(comparison["denominator"].rsplit("/", 1)[1])
            one, many = median(comparison["numerator"]), median(comparison["denominator"])
            goal, met = verdict(one / many, comparison)
            lines.append(f"| {side} | {count} | {show_time(many)} | {count / many:.2f} | "
                         f"{one / many:.2f} | {goal} | {met} |")

    lines += ["", "## Where the time goes", ""]
    for key, text in EXPLANATIONS.items():
        lines.append(f"- **{key}**: {text}")
    lines += ["", "## Reading these figures", "",
              "- The machine is shared: other builds and tests may run beside the benchmark, "
              "which shows in the load average above and disturbs the concurrent generations "
              "most. Ratios of microsecond operations move by a few per cent between runs.",
              "- Google Benchmark, as Debian ships it, says it was built as a debug library; "
              "that concerns its own bookkeeping outside the timed loops.",
              f"- Machine context as the benchmark library saw it: {context.get('num_cpus')} "
              f"CPUs at {context.get('mhz_per_cpu')} MHz, CPU scaling "
              f"{'on' if context.get('cpu_scaling_enabled') else 'off or unknown'}.", ""]
    with open(target, "w", encoding="utf-8") as handle:
        handle.write("\n".join(lines))


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
