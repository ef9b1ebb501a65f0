#!/usr/bin/env bash
# The process time of the command line, as a ratio to /bin/true in one hyperfine run: one
# text report with an offset and one with a named zone, --help, and the floor (a C++ program that links the same libraries and only
# reads the locale). Needs hyperfine (Debian package hyperfine) and the benchmark build.
#   bench/measure_cli.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-1000}
out=$(mktemp)
trap 'rm -f "$out"' EXIT
report="$build/cli/lumitra --lat 51.5072 --lon -0.1276 --date 2024-12-15 --time 18:00 --offset +00:00"
zoned="$build/cli/lumitra --lat 51.5072 --lon -0.1276 --date 2024-12-15 --time 18:00 --tz Europe/London"
hyperfine -N --warmup 50 --runs "$runs" --export-json "$out" \
    -n true /bin/true -n floor "$build/bench/cli_floor" -n report "$report" \
    -n zoned "$zoned" -n help "$build/cli/lumitra --help" >/dev/null
python3 - "$out" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
base = results["true"]["median"]
for name in ("true", "floor", "report", "zoned", "help"):
    r = results[name]
    print(f"{name:7s} median {r['median'] * 1000:6.3f} ms  mean {r['mean'] * 1000:6.3f} ms"
          f"  {r['median'] / base:4.2f} x /bin/true")
PY
