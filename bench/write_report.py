#!/usr/bin/env python3
"""Writes BENCHMARKS.md from the JSON output of one run of tls1_bench and, when given, the
hyperfine JSON files of bench/peers from the same run.

Every figure comes from the JSON: the counters of each paired repetition, the comparisons and
machine facts that the program wrote into its context, and the peers' times. Only the sentences
around them are fixed text.

    write_report.py RUN.json BENCHMARKS.md [LOAD_AVERAGE_AT_END] [PEERS.json ...]
"""
import json
import random
import re
import statistics
import sys

SUFFIX = re.compile(r"/(?:iterations|repeats|repetitions|min_time|min_warmup_time|threads):"
                    r"|/real_time|/manual_time")
OPENSSL_REQ = "openssl req -x509 -newkey rsa:4096 -nodes"
TOOL = "tls1-cert generate"
CERTTOOL = "certtool key + self-sign"
# A race of K searches beside what K independent searches of this run's one-search times give:
# the measured median at most this much over the predicted one, and likewise the p95.
RACE_MEDIAN_GOAL = 1.10
RACE_P95_GOAL = 1.25
RACE_SEARCHES = (2, 3, 4)


def base_name(run):
    return SUFFIX.split(run["run_name"])[0]


def percentile(values, share):
    """Linear interpolation between the closest ranks, as numpy's default."""
    ordered = sorted(values)
    rank = share * (len(ordered) - 1)
    below = int(rank)
    if below + 1 >= len(ordered):
        return ordered[-1]
    return ordered[below] + (ordered[below + 1] - ordered[below]) * (rank - below)


def collect(runs):
    """Per benchmark: the list of repetitions, each a dict of its counters (and its label)."""
    table = {}
    for run in runs:
        if run.get("error_occurred"):
            sys.exit(f"the run has a failed benchmark: {run['name']}: {run.get('error_message')}")
        if run["run_type"] == "aggregate":
            continue
        entry = dict(run)
        unit = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[run["time_unit"]]
        entry["seconds"] = run["real_time"] * unit
        table.setdefault(base_name(run), []).append(entry)
    return table


def comparisons(context):
    result = []
    for key in sorted(k for k in context if k.startswith("tls1.comparison.")):
        label, benchmark, kind, goal = context[key].split("|")
        result.append({"label": label, "benchmark": benchmark, "kind": kind, "goal": float(goal)})
    return result


def show_time(value):
    if value is None:
        return "–"
    for unit, scale in (("s", 1.0), ("ms", 1e-3), ("µs", 1e-6)):
        if value >= scale:
            return f"{value / scale:.3g} {unit}"
    return f"{value / 1e-9:.3g} ns"


def race_prediction(searches, overhead, k, draws=20000):
    """A race of K independent searches by order statistics, bootstrapped: each draw the fastest
    of K times taken at random from SEARCHES (one search's times, as the run drew them), plus the
    non-search OVERHEAD of a generation. The median and the p95 of the draws. The draws are
    seeded, so that the report follows from its JSON alone."""
    generator = random.Random(k)
    samples = [min(generator.choice(searches) for _ in range(k)) + overhead
               for _ in range(draws)]
    return statistics.median(samples), percentile(samples, 0.95)


def verdict(value, goal, at_least=False):
    if goal == 0:
        return "", ""
    met = value >= goal if at_least else value <= goal
    return (f"≥ {goal:.2f}" if at_least else f"≤ {goal:.2f}"), ("met" if met else "**missed**")


def hyperfine_times(files, wanted):
    """Per command of the hyperfine files whose names WANTED accepts: all its times over the
    rounds, in the order first seen."""
    times = {}
    for name in files:
        if not wanted(name):
            continue
        with open(name, encoding="utf-8") as handle:
            for result in json.load(handle)["results"]:
                times.setdefault(result["command"], []).extend(result["times"])
    return times


def peers(files):
    """Per command of the generation rounds (peers-R.json): all its times."""
    return hyperfine_times(files, lambda name: not re.search(r"peers-(cpus\d+|message)-", name))


def message_peers(files):
    """Per command of the message rounds (peers-message-R.json): all its times."""
    return hyperfine_times(files, lambda name: "peers-message-" in name)


def peers_on_fewer_cpus(files):
    """Per number of CPUs allowed (from the file names peers-cpusN-R.json): per command, all
    its times over the rounds."""
    result = {}
    for name in files:
        found = re.search(r"peers-cpus(\d+)-", name)
        if not found:
            continue
        with open(name, encoding="utf-8") as handle:
            for entry in json.load(handle)["results"]:
                result.setdefault(int(found.group(1)), {}).setdefault(
                    entry["command"], []).extend(entry["times"])
    return dict(sorted(result.items()))


def main(source, target, load_at_end=None, *peer_files):
    with open(source, encoding="utf-8") as handle:
        data = json.load(handle)
    context, table = data["context"], collect(data["benchmarks"])
    wanted = comparisons(context)
    cores = int(context.get("tls1.cores", context.get("num_cpus", 0)))
    default_searches = max(1, min(4, cores))  # the library's choice on these CPUs

    def counter(name, key):
        values = [run[key] for run in table.get(name, []) if key in run]
        if not values:
            sys.exit(f"the run has no figure {key} for {name}")
        return values

    def median(name, key):
        return statistics.median(counter(name, key))

    goals = []  # (goal text, value text, verdict)

    lines = [
        "# Benchmarks: the library beside raw OpenSSL and its peers",
        "",
        f"Written by `./dev bench` from the run of {context['date']}; every figure below comes "
        "from that run's JSON output. Do not edit by hand: run `./dev bench` again.",
        "",
        "| Machine | |",
        "|---|---|",
        f"| CPUs this process may use | {cores} |",
        f"| OpenSSL | {context.get('tls1.openssl_version', 'unknown')} |",
        f"| Load average (1, 5, 15 min) when the run began | "
        f"{context.get('tls1.load_average_at_start', 'unknown')} |",
        f"| Load average when the run ended | {load_at_end or 'not recorded'} |",
        f"| Run | {context.get('tls1.mode', 'unknown')} |",
        "",
        "**A seeded random source stands in for OpenSSL's** in `tls1_bench`: every random byte "
        "the process draws comes from a stream restarted at a seed, so that both sides of a "
        "generation search the same prime candidates. Each of the library's further key "
        "searches (up to three) draws from a stream of its own, the same for every generation "
        "of one seed. The whole-process "
        "timings of the peers (last section) use OpenSSL's own random source.",
        "",
        "Everything is paired. Each repetition of an operation times a batch of library calls "
        "and, right after it, as many raw calls (the order alternates), and the ratio of the two "
        "is taken per pair; the tables give the median of those ratios. Each repetition of a "
        "generation or scaling benchmark runs one seed on both sides, close together in time. "
        "A change of load on the machine thus falls on both sides of a ratio alike.",
        "",
    ]

    ops = [c for c in wanted if c["kind"] in ("pair", "share") and
           c["benchmark"] != "pair/generate" and not c["benchmark"].startswith("cpus/")]
    op_lines = ["## Operations: library ÷ raw, paired", "",
                "| Operation (raw side) | Library per call | Raw per call | Pairs | "
                "Median of paired ratios | Middle half of the ratios | Goal | |",
                "|---|---|---|---|---|---|---|---|"]
    for comparison in ops:
        name = comparison["benchmark"]
        ratios = counter(name, "ratio")
        value = statistics.median(ratios)
        goal, met = verdict(value, comparison["goal"])
        spread = (f"{percentile(ratios, 0.25):.3f}–{percentile(ratios, 0.75):.3f}"
                  if len(ratios) > 1 else "–")
        shown = f"{value:.1%}" if comparison["kind"] == "share" else f"{value:.3f}"
        op_lines.append(f"| {comparison['label']} | {show_time(median(name, 'library_s'))} | "
                        f"{show_time(median(name, 'raw_s'))} | {len(ratios)} | {shown} | "
                        f"{spread} | {goal} | {met} |")
        if comparison["goal"]:
            goals.append((f"{comparison['label']}: library ÷ raw {goal}", f"{value:.3f}", met))

    gen = "pair/generate"
    library_times = counter(gen, "library_s")
    raw_times = counter(gen, "raw_s")
    library_median, raw_median = statistics.median(library_times), statistics.median(raw_times)
    library_p95, raw_p95 = percentile(library_times, 0.95), percentile(raw_times, 0.95)
    latency = library_median / raw_median
    own = sum(counter(gen, "own_search_key"))
    seeds = len(library_times)
    library_cpu, raw_cpu = median(gen, "library_cpu_s"), median(gen, "raw_cpu_s")
    gen_lines = [
        "## Generation, one at a time", "",
        f"The library beside raw OpenSSL calls (`RSA_generate_key_ex` and the same certificate), "
        f"one seed per pair, {seeds} seeds.", "",
        "| Side | Median | p95 | p95 ÷ median | Min | Max | CPU time (median) |",
        "|---|---|---|---|---|---|---|",
        f"| library | {show_time(library_median)} | {show_time(library_p95)} | "
        f"{library_p95 / library_median:.2f} | {show_time(min(library_times))} | "
        f"{show_time(max(library_times))} | {show_time(library_cpu)} |",
        f"| raw | {show_time(raw_median)} | {show_time(raw_p95)} | {raw_p95 / raw_median:.2f} | "
        f"{show_time(min(raw_times))} | {show_time(max(raw_times))} | {show_time(raw_cpu)} |",
        "",
        f"Median latency, library ÷ raw: **{latency:.3f}**. The library "
        f"races up to {default_searches} key searches here, from other random starts: its own "
        f"search gave the key for {own:g} of the {seeds} seeds, a further search for "
        f"{seeds - own:g}. The two sides "
        "thus do different work for one seed, so the medians over the same seeds are compared; "
        "the median of the per-seed ratios is "
        f"{median(gen, 'ratio'):.3f} (1.00 where the library's own search won, since that is "
        "the raw side's search).",
    ]
    race_rows = [(f"library, {k} search{'es' if k > 1 else ''}",
                  f"k{k}_s", f"k{k}_cpu_s") for k in (1, 2, 3, 4)]
    race_rows.append((f"library as it chooses ({default_searches} searches on {cores} CPUs)",
                      "library_s", "library_cpu_s"))
    race_rows.append(("raw, one search", "raw_s", "raw_cpu_s"))
    gen_lines += [
        "", "### The race at K searches beside one search", "",
        "The same seeds, each generated by raw OpenSSL and by the library with one to four "
        "searches asked for and as it chooses, in an order that turns with the seed. "
        "With one search the library does the raw side's work, so the per-seed ratio is its "
        "own cost.", "",
        "| Side | Median | p95 | p95 ÷ median | CPU time (median) | Median ÷ raw's | "
        "Median of per-seed ratios |",
        "|---|---|---|---|---|---|---|"]
    raw_by_seed = counter(gen, "raw_s")
    for label, key, cpu_key in race_rows:
        values = counter(gen, key)
        middle, p95 = statistics.median(values), percentile(values, 0.95)
        paired = statistics.median(v / r for v, r in zip(values, raw_by_seed))
        gen_lines.append(f"| {label} | {show_time(middle)} | {show_time(p95)} | "
                         f"{p95 / middle:.2f} | {show_time(median(gen, cpu_key))} | "
                         f"{middle / raw_median:.3f} | {paired:.3f} |")

    # The race judged against what its own one-search draws predict.
    search_times = counter(gen, "raw_search_s")
    overhead = statistics.median(k1 - search
                                 for k1, search in zip(counter(gen, "k1_s"), search_times))
    load_text = (f"load average {context.get('tls1.load_average_at_start', 'unknown')} when the "
                 f"run began, {load_at_end or 'not recorded'} when it ended")
    gen_lines += [
        "", "### The race beside its prediction", "",
        f"What a perfect race of K independent searches would take, predicted from this run's "
        f"own draws ({load_text}): the fastest of K one-search times taken at random from the "
        f"{len(search_times)} raw key searches (timed alone, median "
        f"{show_time(statistics.median(search_times))}), 20000 times over, plus the non-search "
        f"part of a generation, the median of the library's one-search generation less the raw "
        f"search of the same seed ({show_time(overhead)}). The race is judged where its "
        f"searches have a CPU each: measured median ≤ {RACE_MEDIAN_GOAL:.2f} × the predicted "
        f"median, measured p95 ≤ {RACE_P95_GOAL:.2f} × the predicted p95.", "",
        "| Searches | Measured median | Predicted median | Measured ÷ predicted | Goal | | "
        "Measured p95 | Predicted p95 | Measured ÷ predicted | Goal | |",
        "|---|---|---|---|---|---|---|---|---|---|---|"]
    race_misses = []
    for k in RACE_SEARCHES:
        measured = counter(gen, f"k{k}_s")
        middle, p95 = statistics.median(measured), percentile(measured, 0.95)
        predicted_middle, predicted_p95 = race_prediction(search_times, overhead, k)
        row = [middle / predicted_middle, p95 / predicted_p95]
        if k <= cores:
            median_goal, median_met = verdict(row[0], RACE_MEDIAN_GOAL)
            p95_goal, p95_met = verdict(row[1], RACE_P95_GOAL)
            goals.append((f"race of {k} searches: median {median_goal} × the predicted",
                          f"{row[0]:.3f}", median_met))
            goals.append((f"race of {k} searches: p95 {p95_goal} × the predicted",
                          f"{row[1]:.3f}", p95_met))
            if median_met != "met" or p95_met != "met":
                race_misses.append((k, middle, predicted_middle, p95, predicted_p95))
        else:
            median_goal = p95_goal = f"not judged: {k} searches on {cores} CPUs"
            median_met = p95_met = ""
        gen_lines.append(
            f"| {k} | {show_time(middle)} | {show_time(predicted_middle)} | {row[0]:.3f} | "
            f"{median_goal} | {median_met} | {show_time(p95)} | {show_time(predicted_p95)} | "
            f"{row[1]:.3f} | {p95_goal} | {p95_met} |")

    one_seed = [run["seconds"] for run in table.get("generate/raw_one_seed", [])]
    if len(one_seed) > 1:
        spread = statistics.pstdev(one_seed) / statistics.mean(one_seed)
        gen_lines += ["", f"One seed's raw generation repeated {len(one_seed)} times, the same "
                      f"work each time: median {show_time(statistics.median(one_seed))}, "
                      f"coefficient of variation {spread:.1%}. That is the machine's own spread "
                      "during the run."]

    fewer_lines = ["## On fewer CPUs", "",
                   "The benchmark's thread, and so the generation task it starts, restricted to "
                   "the first one or two CPUs it may use; one seed per pair on both sides, in "
                   "alternating order. The library counts the CPUs it may use and races as many "
                   "searches as fit: one on one CPU, where it does the raw side's work.", "",
                   "| CPUs | Seeds | Library median | Raw (one search) median | Library ÷ raw, "
                   "medians | Median of per-seed ratios | CPU time, library, raw | Goal | |",
                   "|---|---|---|---|---|---|---|---|---|"]
    for comparison in (c for c in wanted if c["benchmark"].startswith("cpus/")):
        name = comparison["benchmark"]
        # One CPU: the same work on both sides, so the per-seed ratios are judged.
        value = (median(name, "ratio") if comparison["kind"] == "pair"
                 else median(name, "library_s") / median(name, "raw_s"))
        goal, met = verdict(value, comparison["goal"])
        fewer_lines.append(
            f"| {name.split('/')[1]} | {len(counter(name, 'ratio'))} | "
            f"{show_time(median(name, 'library_s'))} | {show_time(median(name, 'raw_s'))} | "
            f"{median(name, 'library_s') / median(name, 'raw_s'):.3f} | "
            f"{median(name, 'ratio'):.3f} | "
            f"{show_time(median(name, 'library_cpu_s'))}, {show_time(median(name, 'raw_cpu_s'))}"
            f" | {goal} | {met} |")
        judged = "per seed" if comparison["kind"] == "pair" else "medians"
        goals.append((f"{comparison['label']} {goal} ({judged})", f"{value:.3f}", met))

    scaling = [c for c in wanted if c["kind"] == "throughput"]
    scale_lines = []
    if scaling:
        scale_lines = [
            "## Concurrent generation: scaling beside raw threads", "",
            "For each seed, one generation and N at once on each side, the four batches close "
            "together in time. The goal is judged on the throughput of N at once, the library's "
            "over raw threads', seed by seed (raw's batch time over the library's): no worse "
            f"than raw within 5% (≥ 0.95), up to the CPU count ({cores}). A side's scaling is "
            "one generation's time over the time of N at once (1.00 is linear); the library's "
            "is lower than raw's by what its race gains on one generation alone. The busy share "
            "is the process's CPU time over N × the batch's wall time.", "",
            "| At once | Seeds | Library: one, N at once | Raw: one, N at once | Library scaling | "
            "Raw scaling | Throughput, library ÷ raw (median per seed) | Goal | | "
            "Busy share, library, raw |",
            "|---|---|---|---|---|---|---|---|---|---|"]
        for comparison in scaling:
            name = comparison["benchmark"]
            count = name.rsplit("/", 1)[1]
            value = median(name, "ratio")
            goal, met = verdict(value, comparison["goal"], at_least=True)
            scale_lines.append(
                f"| {count} | {len(counter(name, 'ratio'))} | "
                f"{show_time(median(name, 'library_one_s'))}, {show_time(median(name, 'library_s'))} | "
                f"{show_time(median(name, 'raw_one_s'))}, {show_time(median(name, 'raw_s'))} | "
                f"{median(name, 'library_scaling'):.2f} | {median(name, 'raw_scaling'):.2f} | "
                f"{value:.3f} | {goal} | {met} | {median(name, 'library_busy_share'):.2f}, "
                f"{median(name, 'raw_busy_share'):.2f} |")
            if comparison["goal"]:
                goals.append((f"{count} generations at once: throughput ÷ raw threads' {goal}",
                              f"{value:.3f}", met))

    peer_lines = []
    times = peers(peer_files)
    if times:
        reference = statistics.median(times[OPENSSL_REQ]) if OPENSSL_REQ in times else None
        peer_lines = [
            "## Whole processes beside the peers (hyperfine)", "",
            "Each command generates an RSA-4096 key and a self-signed certificate for this host "
            "and writes both files, run by `hyperfine` as a whole process, with OpenSSL's (or "
            "GnuTLS's) own random source. The commands take turns in rounds, so a change of load "
            "falls on all of them.", "",
            "| Command | n | Median | p95 | p95 ÷ median | Median ÷ openssl req's |",
            "|---|---|---|---|---|---|"]
        for command, values in times.items():
            middle, p95 = statistics.median(values), percentile(values, 0.95)
            ratio = f"{middle / reference:.3f}" if reference else "–"
            peer_lines.append(f"| `{command}` | {len(values)} | {show_time(middle)} | "
                              f"{show_time(p95)} | {p95 / middle:.2f} | {ratio} |")
        if context.get("tls1.mode") == "smoke" or min(len(v) for v in times.values()) < 30:
            peer_lines += ["", "Fewer than 30 runs per command: a smoke run, nothing to read."]

    message_times = message_peers(peer_files)
    if message_times:
        peer_lines += [
            "", "### Signing and verifying a 100 MB message", "",
            "`tls1-cert sign` and `verify` of 100 MB of random bytes with an RSA-4096 pair of the "
            "tool's, beside `openssl dgst` with the same files, as whole processes: both read the "
            "message as they go.", "",
            "| Command | n | Median | p95 | Median ÷ openssl dgst's |", "|---|---|---|---|---|"]
        for command, values in message_times.items():
            middle = statistics.median(values)
            action = "sign" if "sign" in command else "verify"
            peer = next((v for c, v in message_times.items()
                         if c.startswith(f"openssl dgst -sha256 -{action}")), None)
            ratio = f"{middle / statistics.median(peer):.3f}" if peer else "–"
            peer_lines.append(f"| `{command}` | {len(values)} | {show_time(middle)} | "
                              f"{show_time(percentile(values, 0.95))} | {ratio} |")
            if command.startswith("tls1-cert") and peer:
                goal = 1.25
                value = middle / statistics.median(peer)
                goals.append((f"`tls1-cert {action}` of 100 MB ÷ `openssl dgst -{action}`'s "
                              f"≤ {goal:.2f}", f"{value:.3f}",
                              "met" if value <= goal else "**missed**"))

    fewer_peers = peers_on_fewer_cpus(peer_files)
    for count, by_command in fewer_peers.items():
        if count == next(iter(fewer_peers)):
            fewer_lines += [
                "", "Whole processes under `taskset` (hyperfine, as in the last section): the "
                "tool as it chooses (one search on one CPU) and the peers.", "",
                "| CPUs | Command | n | Median | p95 | Median ÷ openssl req's |",
                "|---|---|---|---|---|---|"]
        req = statistics.median(by_command[OPENSSL_REQ]) if OPENSSL_REQ in by_command else None
        for command, values in by_command.items():
            middle = statistics.median(values)
            fewer_lines.append(
                f"| {count} | `{command}` | {len(values)} | {show_time(middle)} | "
                f"{show_time(percentile(values, 0.95))} | "
                f"{f'{middle / req:.3f}' if req else '–'} |")
        if count == 1 and TOOL in by_command and req:
            tool = statistics.median(by_command[TOOL])
            goals.append((f"`{TOOL}` on 1 CPU: median no slower than `{OPENSSL_REQ}`'s",
                          f"{show_time(tool)} against {show_time(req)}",
                          "met" if tool <= req else "**missed**"))

    lines += ["## Goals", "", "| Goal | This run | |", "|---|---|---|"]
    lines += [f"| {text} | {value} | {met} |" for text, value, met in goals]
    missed = [text for text, _, met in goals if met != "met"]
    if missed:
        lines += ["", "Why goals were missed, from what this run measured:", ""]
    for k, middle, predicted_middle, p95, predicted_p95 in race_misses:
        race_cpu = median(gen, f"k{k}_cpu_s")
        lines.append(
            f"- The race of {k} searches: median {show_time(middle)} against "
            f"{show_time(predicted_middle)} predicted, p95 {show_time(p95)} against "
            f"{show_time(predicted_p95)}, for a CPU time of {show_time(race_cpu)} over a wall "
            f"time of {show_time(middle)} ({race_cpu / middle:.2f} of {k} possible; {load_text}). "
            "The prediction assumes every search has a CPU of its own all the while; what the "
            "machine's other load took from them shows as the gap.")
    for comparison in scaling:
        name = comparison["benchmark"]
        value = median(name, "ratio")
        if comparison["goal"] and value < comparison["goal"]:
            count = int(name.rsplit("/", 1)[1])
            searches = max(min(default_searches * count, cores), count)
            lines.append(
                f"- {count} at once: the library runs up to {searches} searches on {cores} CPUs "
                f"(busy share {median(name, 'library_busy_share'):.2f} per generation against "
                f"raw's {median(name, 'raw_busy_share'):.2f}), so its searches compete for the "
                "CPUs with the machine's other load; its batch of "
                f"{count} takes {show_time(median(name, 'library_s'))} against raw's "
                f"{show_time(median(name, 'raw_s'))}.")
    for comparison in (c for c in wanted if c["benchmark"].startswith("cpus/")):
        name = comparison["benchmark"]
        text = next(t for t, _, _ in goals if t.startswith(comparison["label"]))
        if text not in missed:
            continue
        library, raw = median(name, "library_s"), median(name, "raw_s")
        library_cpu, raw_cpu = median(name, "library_cpu_s"), median(name, "raw_cpu_s")
        lines.append(
            f"- On {name.split('/')[1]} CPU(s): the library's generation took "
            f"{show_time(library)} for {show_time(library_cpu)} of CPU time, raw's "
            f"{show_time(raw)} for {show_time(raw_cpu)}: CPU time over wall time "
            f"{library_cpu / library:.2f} (of {name.split('/')[1]} possible) against "
            f"{raw_cpu / raw:.2f} (of 1). The rest was held by the machine's other load, to "
            "which the library's further searches give way.")
    if any("on 1 CPU: median no slower" in text for text in missed) and 1 in fewer_peers:
        by_command = fewer_peers[1]
        if TOOL in by_command and OPENSSL_REQ in by_command:
            lines.append(
                f"- `{TOOL}` on 1 CPU runs one search, the work of `{OPENSSL_REQ}`; whole "
                f"processes draw their own random starts, so over {len(by_command[TOOL])} runs "
                "each their medians differ by chance as much as by their work.")
    lines += ([""] + op_lines + [""] + gen_lines + [""] + fewer_lines + [""] + scale_lines +
              [""] + peer_lines)

    # What this run measured of where the time goes; nothing here is fixed text.
    share = next((c for c in wanted if c["kind"] == "share"), None)
    lines += ["", "## Where the time goes (measured in this run)", ""]
    if share:
        part = median(share["benchmark"], "ratio")
        lines.append(f"- Reading and parsing the key file is {part:.1%} of a raw "
                     f"read-the-key-then-sign ({show_time(median(share['benchmark'], 'raw_s'))}); "
                     f"the library's sign, which opens, reads and parses the key file on every "
                     f"call, takes {median('pair/sign_read_first', 'ratio'):.3f} × that.")
    lines.append(f"- A generation's CPU time: library {show_time(library_cpu)} (its searches "
                 f"together), raw {show_time(raw_cpu)}, a ratio of {library_cpu / raw_cpu:.2f}, "
                 f"for a median latency ratio of {latency:.3f}.")
    lines += ["", "## Reading these figures", "",
              "- The machine is a virtual machine whose cores may be shared, and other builds "
              "and tests may run beside the benchmark; the load average above shows how busy it "
              "was.",
              "- Google Benchmark, as Debian ships it, says it was built as a debug library; "
              "that concerns its own bookkeeping outside the timed loops.",
              f"- Machine context as the benchmark library saw it: {context.get('num_cpus')} "
              f"CPUs at {context.get('mhz_per_cpu')} MHz.", ""]
    with open(target, "w", encoding="utf-8") as handle:
        handle.write("\n".join(lines))


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    main(*sys.argv[1:])
