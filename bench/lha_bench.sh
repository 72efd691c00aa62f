#!/bin/sh
# lha a against gzip -6 on the same 50 MiB of text (documents and the
# sources repeated), side by side in one run: archive size and speed, each
# the best of three runs.  Goals: size <= 1.15 x gzip's, speed >= 0.5 x
# gzip's.  Usage: bench/lha_bench.sh [BUILD_DIR]  (or BIN=the bin directory);
# QVEL_BENCH_TEXT names the documents (default README.md and docs/*.md).
set -eu
build=${1:-build}
bin=$(cd "${BIN:-$build/bin}" && pwd)
here=$(cd "$(dirname "$0")/.." && pwd)
command -v gzip >/dev/null || { echo "lha bench: gzip is needed"; exit 1; }
docs=${QVEL_BENCH_TEXT:-$here/README.md $here/docs/*.md}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The corpus: one pass of the text, then repeated to exactly 50 MiB.
{ cat $docs; find "$here/src" -type f \( -name '*.cpp' -o -name '*.h' \) | sort | xargs cat; } > "$tmp/one"
size=$((50 * 1024 * 1024))
while [ "$(stat -c %s "$tmp/one")" -lt "$size" ]; do cat "$tmp/one" "$tmp/one" > "$tmp/two"; mv "$tmp/two" "$tmp/one"; done
head -c "$size" "$tmp/one" > "$tmp/corpus.txt"
rm "$tmp/one"

now() { date +%s%N; }
best_gzip=0; best_lha=0
for run in 1 2 3; do
  t0=$(now); gzip -6 -c "$tmp/corpus.txt" > "$tmp/corpus.gz"; t1=$(now)
  rm -f "$tmp/corpus.lzh"
  t2=$(now); (cd "$tmp" && "$bin/lha" a corpus.lzh corpus.txt > /dev/null); t3=$(now)
  g=$((t1 - t0)); l=$((t3 - t2))
  if [ "$best_gzip" -eq 0 ] || [ "$g" -lt "$best_gzip" ]; then best_gzip=$g; fi
  if [ "$best_lha" -eq 0 ] || [ "$l" -lt "$best_lha" ]; then best_lha=$l; fi
done
gz=$(stat -c %s "$tmp/corpus.gz"); lz=$(stat -c %s "$tmp/corpus.lzh")
awk -v size="$size" -v gz="$gz" -v lz="$lz" -v tg="$best_gzip" -v tl="$best_lha" 'BEGIN {
  mib = size / 1048576
  sg = mib / (tg / 1e9); sl = mib / (tl / 1e9)
  printf "lha a on %d MiB of text: %d bytes (%.1f%%) in %.2f s, %.1f MiB/s\n", mib, lz, 100 * lz / size, tl / 1e9, sl
  printf "gzip -6 on the same:     %d bytes (%.1f%%) in %.2f s, %.1f MiB/s\n", gz, 100 * gz / size, tg / 1e9, sg
  printf "size %.3f x gzip (goal <= 1.15): %s; speed %.2f x gzip (goal >= 0.5): %s\n",
         lz / gz, ((lz / gz <= 1.15) ? "met" : "NOT MET"), sl / sg, ((sl / sg >= 0.5) ? "met" : "NOT MET")
}'
# The archive must also be what lhasa reads back.
if command -v lhasa >/dev/null; then
  lhasa tq "$tmp/corpus.lzh" && echo "lhasa tests the archive: ok"
fi
