#!/usr/bin/env bash
# Whole-program runs of the built blobcount beside the floor of a whole run (whole_run_floor,
# the moves no run can avoid, with the same reply and output bytes), each run a whole process,
# the two taking turns, with standard output a pipe that the timer drains. Usage:
#   bench/compare.sh [BUILD_DIR] [PICTURES_DIR]     (default build/bench; RUNS=N runs per figure)
# First the small images of examples/ beside a plain static C program doing the same job
# (plain_blobcount), SMALL_RUNS=N runs each (default 300), where a run is mostly its start.
# Then figures are medians of the CPU time of each child (wait4), for the generated families at
# 2048² and 4096² (write_image) and the real pictures of bench/real_pictures.py, which it makes
# in its temporary folder unless PICTURES_DIR holds them already (/work/pictures, say). A ratio
# above its target is marked "!": 1.25 on the structured images, 2.0 on noise.
# BASELINE=PATH names another blobcount (an older build, say) that takes turns with this one on
# the examples and at 4096², and adds its time and the ratio of the two. BASELINE=REVISION (BASELINE=361be1a) builds
# that revision's blobcount in a temporary git worktree first, and removes the worktree after.
# CORE=N pins every run to core N once the baseline is built.
set -euo pipefail

build=${1:-build/bench}
pictures=${2:-}
runs=${RUNS:-11}
blobcount=$build/blobcount
floor=$build/whole_run_floor
writeImage=$build/write_image
plain=$build/plain_blobcount
for tool in "$blobcount" "$floor" "$writeImage" "$plain"; do
  [[ -x $tool ]] || { echo "compare.sh: $tool missing: cmake --workflow --preset bench" >&2; exit 1; }
done
blobcount=$(realpath "$blobcount")
floor=$(realpath "$floor")
plain=$(realpath "$plain")
repository=$(dirname "$0")
python=/usr/bin/python3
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
[[ -n ${BASELINE:-} ]] && BASELINE=$(realpath "$BASELINE")
[[ -n ${CORE:-} ]] && taskset -c -p "$CORE" $$ > /dev/null

if [[ -n $pictures && ! -d $pictures ]]; then
  echo "compare.sh: $pictures is no folder of pictures" >&2
  exit 1
elif [[ -z $pictures ]]; then
  pictures=$work/pictures
  mkdir "$pictures"
  echo "making the real pictures in $pictures" >&2
  "$python" "$repository/real_pictures.py" "$pictures" > /dev/null
fi

# Median CPU ms of blobcount, of the floor and, with a second argument, of the baseline on
# FILE, all taking turns.
measure() {
  local file=$1 text=$work/output.txt
  echo "$file" | "$blobcount" > "$text"
  local programs=("blobcount=$blobcount" "floor=$floor $text")
  [[ $# -gt 1 && -n ${BASELINE:-} ]] && programs+=("baseline=$BASELINE")
  local name cpu wall faults
  while read -r name cpu wall faults; do
    printf -v "${name}Ms" '%s' "$cpu"
  done < <("$python" "$repository/whole_runs.py" --runs "$runs" --format line --reply "$file" \
    "${programs[@]}")
  rm "$text"
}

peakKiB() { echo "$1" | /usr/bin/time -f %M "$blobcount" 2>&1 > /dev/null | tail -n 1; }

decimals() { printf "%.$1f" "$(echo "$2" | bc -l)"; }

# The ratio to the floor, marked when above the target for the image.
overFloor() {
  local ratio target=1.25
  ratio=$(decimals 2 "$1 / $2")
  [[ $3 == *noise* ]] && target=2.0
  if (($(echo "$ratio > $target" | bc -l))); then echo "$ratio!"; else echo "$ratio "; fi
}

echo "commit $(git -C "$repository" rev-parse --short HEAD 2>/dev/null || echo unknown)"
[[ -n $baselineName ]] && echo "baseline $baselineName"
[[ -n ${CORE:-} ]] && echo "pinned to core $CORE"
echo
for example in shapes blobs; do
  echo "examples/$example.txt beside plain_blobcount, a static C program doing the same job:"
  programs=("plain_blobcount=$plain" "blobcount=$blobcount")
  [[ -n ${BASELINE:-} ]] && programs+=("baseline=$BASELINE")
  (cd "$repository/../examples" && "$python" ../bench/whole_runs.py --runs "${SMALL_RUNS:-300}" \
    --reply "$example.txt" "${programs[@]}")
  echo
done
echo "$runs runs per figure, medians of the CPU time of each run (ms)"
printf '%-17s %8s %8s %7s %8s %8s %7s %7s %8s' image 2048² floor ratio 4096² floor ratio \
  growth peak/4B
[[ -n ${BASELINE:-} ]] && printf ' %9s %8s' baseline new/base
echo
images=(noise-0.3 noise-0.5 noise-0.6 noise-0.9 solid checkerboard snake spiral comb)
for picture in "$pictures"/*-4096.txt; do
  [[ -f $picture && -f ${picture%-4096.txt}-2048.txt ]] &&
    images+=("picture-$(basename "${picture%-4096.txt}")")
done
for image in "${images[@]}"; do
  if [[ $image == picture-* ]]; then
    small=$pictures/${image#picture-}-2048.txt
    large=$pictures/${image#picture-}-4096.txt
  else
    small=$work/small.txt
    large=$work/large.txt
    "$writeImage" "$image" 2048 "$small"
    "$writeImage" "$image" 4096 "$large"
  fi
  measure "$small"
  smallMs=$blobcountMs smallFloorMs=$floorMs
  measure "$large" with-baseline
  peak=$(peakKiB "$large")
  [[ $image == picture-* ]] || rm "$small" "$large"
  printf '%-17s %8s %8s %7s %8s %8s %7s %7s %8s' "$image" \
    "$(decimals 1 "$smallMs")" "$(decimals 1 "$smallFloorMs")" \
    "$(overFloor "$smallMs" "$smallFloorMs" "$image")" \
    "$(decimals 1 "$blobcountMs")" "$(decimals 1 "$floorMs")" \
    "$(overFloor "$blobcountMs" "$floorMs" "$image")" \
    "$(decimals 1 "$blobcountMs / $smallMs")x" "$(decimals 1 "$peak / $((4096 * 4096 * 4 / 1024))")x"
  if [[ -n ${BASELINE:-} ]]; then
    printf ' %9s %8s' "$(decimals 1 "$baselineMs")" "$(decimals 2 "$blobcountMs / $baselineMs")"
  fi
  echo
done

# One very long row: 5*10^7 cells in runs of two, 1.7*10^7 labels.
# (yes ends by SIGPIPE, which pipefail would count as a failure.)
(set +o pipefail; yes '1,1,0,' | head -n 16666667 | tr -d '\n') > "$work/row.txt"
echo 1 >> "$work/row.txt"
echo
echo "one row of 5*10^7 cells: peak/4B $(decimals 1 "$(peakKiB "$work/row.txt") / $((50000000 * 4 / 1024))")x"
rm "$work/row.txt"

# What a user might run instead: numpy reads and writes the text, OpenCV labels.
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
  while read -r name cpu wall faults; do
    printf -v "${name}Ms" '%s' "$cpu"
  done < <("$python" "$repository/whole_runs.py" --runs $(((runs + 1) / 2)) --format line \
    --reply "$work/small.txt" "blobcount=$blobcount" \
    "python=$python $work/pipeline.py $work/small.txt")
  echo
  echo "noise-0.5 2048²: blobcount $(decimals 1 "$blobcountMs") ms, numpy loadtxt + OpenCV + savetxt $(decimals 1 "$pythonMs") ms: $(decimals 1 "$pythonMs / $blobcountMs")x"
fi
