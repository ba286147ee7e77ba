"""Shared pieces of the benchmarks: realistic generated documents and timing."""

import random
import time


def service_config(index, rng):
    """One service section of a made-up deployment configuration."""
    return {
        "name": f"service-{index}",
        "enabled": rng.random() < 0.8,
        "replicas": rng.randint(1, 12),
        "cpu_limit": round(rng.uniform(0.1, 8.0), 3),
        "image": f"registry.example/team/service-{index}:{rng.randint(1, 99)}.{rng.randint(0, 9)}",
        "description": "Handles requests for tenant \"alpha\"\tand batches them.",
        "ports": [8000 + index, 9000 + index],
        "labels": {"team": rng.choice(["core", "web", "data"]), "tier": rng.choice(["a", "b"])},
        "env": {f"VAR_{j}": f"value-{rng.random():.6f}" for j in range(4)},
        "healthcheck": {"path": "/healthz", "interval": 10.5, "timeout": 2, "retries": 3},
        "volumes": [
            {"source": f"/srv/data/{index}/{j}", "target": f"/data/{j}", "read_only": j % 2 == 0}
            for j in range(2)
        ],
        "weights": [round(rng.random(), 4) for _ in range(8)],
    }


def config_document(target_bytes, dumps, seed=7):
    """A document of nested tables whose text, as `dumps` writes it, is about
    `target_bytes` long."""
    rng = random.Random(seed)
    doc = {
        "title": "Deployment",
        "version": 3,
        "owner": {"name": "Platform team", "email": "platform@example.org"},
        "services": {},
    }
    probe = service_config(0, random.Random(seed))
    per_service = len(dumps({"services": {"s": probe}}))
    count = max(1, target_bytes // per_service)
    for index in range(count):
        doc["services"][f"svc{index}"] = service_config(index, rng)
    return doc


# Writing is timed from about 2 KB up, reading from a ~4 KB configuration up.
SIZES = [("~2 KB", 2_000), ("~100 KB", 100_000), ("~5 MB", 5_000_000)]
READ_SIZES = [("~4 KB", 4_000), ("~100 KB", 100_000), ("~5 MB", 5_000_000)]


def best_time(function, argument, budget=1.0):
    """The fastest of repeated runs of function(argument), in seconds, within
    about `budget` seconds (at least three runs)."""
    best = float("inf")
    runs = 0
    start = time.perf_counter()
    while runs < 3 or time.perf_counter() - start < budget:
        t0 = time.perf_counter()
        function(argument)
        best = min(best, time.perf_counter() - t0)
        runs += 1
    return best


def report(title, ours_name, rows):
    """Prints a table of times; rows are (size label, {name: seconds}) and the
    ratio column is each peer's time over ours."""
    print(f"\n{title}")
    for label, times in rows:
        ours = times[ours_name]
        print(f"  {label}")
        for name, seconds in times.items():
            ratio = "" if name == ours_name else f"  {seconds / ours:6.2f}x ours"
            print(f"    {name:<24} {seconds * 1000:10.3f} ms{ratio}")


def report_floor(ours_name, rows, floor_name="bare parse (floor)"):
    """Prints our time over the parse-only floor for each row of report()."""
    print("\n  loads over the bare parse:")
    for label, times in rows:
        print(f"    {label:<28} {times[ours_name] / times[floor_name]:5.2f}x")
