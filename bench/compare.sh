#!/usr/bin/env bash
# Whole-program runs of the built blobcount beside `cat` of the same file, interleaved so both
# see the same machine, with medians, ratios and peak memory. Usage:
#   bench/compare.sh [BUILD_DIR]      (default build/bench; RUNS=N sets the runs per figure)
# BASELINE=PATH names another blobcount (an older build, say) that takes turns with this one at
# 4096², and adds its time and the ratio of the two. BASELINE=REVISION (BASELINE=361be1a) builds
# that revision's blobcount in a temporary git worktree first, and removes the worktree after.
# CORE=N pins every run to core N once the baseline is built.
set -euo pipefail

build=${1:-build/bench}
runs=${RUNS:-7}
blobcount=$build/blobcount
writeImage=$build/write_image
for tool in "$blobcount" "$writeImage"; do
  [[ -x $tool ]] || { echo "compare.sh: $tool missing: cmake --workflow --preset bench" >&2; exit 1; }
done
repository=$(dirname "$0")
work=$(mktemp -d)
baselineTree=
cleanUp() {
  [[ -n $baselineTree ]] && git -C "$repository" worktree remove --force "$baselineTree"
  rm -rf "$work"
}
trap cleanUp EXIT

baselineName=${BASELINE:-}
if [[ -n ${BASELINE:-} && ! ( -f $BASELINE && -x $BASELINE ) ]]; then
  revision=$(git -C "$repository" rev-parse --verify --quiet "$BASELINE^{commit}") ||
    { echo "compare.sh: BASELINE=$BASELINE is neither a program nor a git revision" >&2; exit 1; }
  baselineName=$(git -C "$repository" rev-parse --short "$revision")
  [[ $baselineName == "$BASELINE"* ]] || baselineName="$BASELINE ($baselineName)"
  baselineTree=$work/baseline-tree
  echo "building blobcount at $baselineName in a temporary worktree" >&2
  git -C "$repository" worktree add --quiet --detach "$baselineTree" "$revision"
  # Only the program, optimised as the release preset builds it.
  cmake -S "$baselineTree" -B "$baselineTree/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DBLOBCOUNT_BUILD_TESTS=OFF > "$work/baseline-build.log" 2>&1 &&
    cmake --build "$baselineTree/build" -j4 --target blobcount >> "$work/baseline-build.log" 2>&1 ||
    { cat "$work/baseline-build.log" >&2; echo "compare.sh: building $BASELINE failed" >&2; exit 1; }
  BASELINE=$baselineTree/build/blobcount
fi
[[ -n ${CORE:-} ]] && taskset -c -p "$CORE" $$ > /dev/null

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Seconds taken by one run of "$@", standard output to /dev/null.
timed() {
  local start=$EPOCHREALTIME
  "$@" > /dev/null
  echo "$EPOCHREALTIME - $start" | bc -l
}

# Median seconds of blobcount on FILE, and of cat on FILE when a second argument is given,
# runs of the two taking turns.
measure() {
  local file=$1 reply=$work/reply
  echo "$file" > "$reply"
  : > "$work/blobcount.times"; : > "$work/cat.times"; : > "$work/baseline.times"
  for ((run = 0; run < runs; run++)); do
    timed "$blobcount" < "$reply" >> "$work/blobcount.times"
    if [[ $# -gt 1 ]]; then
      timed cat "$file" >> "$work/cat.times"
      [[ -n ${BASELINE:-} ]] && timed "$BASELINE" < "$reply" >> "$work/baseline.times"
    fi
  done
  blobcountSeconds=$(median < "$work/blobcount.times")
  if [[ $# -gt 1 ]]; then
    catSeconds=$(median < "$work/cat.times")
    [[ -n ${BASELINE:-} ]] && baselineSeconds=$(median < "$work/baseline.times")
  fi
  return 0
}

peakKiB() { echo "$1" | /usr/bin/time -f %M "$blobcount" 2>&1 > /dev/null | tail -n 1; }

ms() { printf '%.1f' "$(echo "$1 * 1000" | bc -l)"; }
ratio() { printf '%.1f' "$(echo "$1 / $2" | bc -l)"; }

echo "commit $(git -C "$repository" rev-parse --short HEAD 2>/dev/null || echo unknown), $runs runs per figure, medians"
[[ -n $baselineName ]] && echo "baseline $baselineName"
[[ -n ${CORE:-} ]] && echo "pinned to core $CORE"
echo
printf '%-13s %11s %11s %7s %11s %8s %11s' family 2048²\ ms 4096²\ ms growth cat\ 4096² vs\ cat peak/4B
[[ -n ${BASELINE:-} ]] && printf ' %11s %8s' baseline new/base
echo
for family in noise-0.3 noise-0.5 noise-0.6 noise-0.9 solid checkerboard snake spiral comb; do
  "$writeImage" "$family" 2048 "$work/small.txt"
  measure "$work/small.txt"
  small=$blobcountSeconds
  rm "$work/small.txt"
  "$writeImage" "$family" 4096 "$work/large.txt"
  measure "$work/large.txt" with-cat
  large=$blobcountSeconds
  peak=$(peakKiB "$work/large.txt")
  rm "$work/large.txt"
  printf '%-13s %11s %11s %6sx %11s %7sx %10sx' "$family" "$(ms "$small")" "$(ms "$large")" \
    "$(ratio "$large" "$small")" "$(ms "$catSeconds")" "$(ratio "$large" "$catSeconds")" \
    "$(ratio "$peak" $((4096 * 4096 * 4 / 1024)))"
  if [[ -n ${BASELINE:-} ]]; then
    printf ' %11s %8s' "$(ms "$baselineSeconds")" "$(printf '%.2f' "$(echo "$large / $baselineSeconds" | bc -l)")"
  fi
  echo
done

# One very long row: 5*10^7 cells in runs of two, 1.7*10^7 labels.
# (yes ends by SIGPIPE, which pipefail would count as a failure.)
(set +o pipefail; yes '1,1,0,' | head -n 16666667 | tr -d '\n') > "$work/row.txt"
echo 1 >> "$work/row.txt"
echo
echo "one row of 5*10^7 cells: peak/4B $(ratio "$(peakKiB "$work/row.txt")" $((50000000 * 4 / 1024)))x"
rm "$work/row.txt"

# What a user might run instead: numpy reads and writes the text, OpenCV labels.
python=/usr/bin/python3
if "$python" -c 'import numpy, cv2' 2>/dev/null; then
  "$writeImage" noise-0.5 2048 "$work/small.txt"
  cat > "$work/pipeline.py" <<'PY'
import sys, numpy, cv2
cv2.setNumThreads(1)
image = numpy.loadtxt(sys.argv[1], delimiter=",", dtype=numpy.uint8)
count, labels = cv2.connectedComponents(image, connectivity=4, ltype=cv2.CV_32S)
numpy.savetxt(sys.stdout, labels, fmt="%d", delimiter=" ")
print(count - 1, "objects found.")
PY
  measure "$work/small.txt"
  ours=$blobcountSeconds
  : > "$work/python.times"
  for ((run = 0; run < (runs + 1) / 2; run++)); do
    timed "$python" "$work/pipeline.py" "$work/small.txt" >> "$work/python.times"
  done
  theirs=$(median < "$work/python.times")
  echo
  echo "noise-0.5 2048²: blobcount $(ms "$ours") ms, numpy loadtxt + OpenCV + savetxt $(ms "$theirs") ms: $(ratio "$theirs" "$ours")x"
fi
