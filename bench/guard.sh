#!/bin/bash
# What the guard below the shell costs: each workload timed plainly and under the guard
# (build/bench/guard_run, a supervisor of its own) in the same run, printed as guarded ÷
# unguarded, with the Trash entries each guarded run left; then under the guard and the
# workspace boundary (the work folder as workspace), printed as bounded ÷ unbounded (both
# guarded; the goal is at most 1.02). Each workload is also run under a bare supervisor that
# traps the same calls and lets them go on unread: the floor that trapping alone costs on this
# machine, whatever the guard does with a call. Prints, asserts nothing.
#   - git clone of a local repository of 2,000 files, then rm -rf of the clone
#   - npm ci of the page's own lock file from the local npm cache (offline)
#   - a build of tools/pdfkit
#
#   bench/guard.sh [build-dir] [rounds]     (default 3 rounds; the median of each is used)
#   GUARD_BENCH_SKIP_BUILD=1 leaves out the pdfkit build (minutes on a busy machine).
set -euo pipefail

SRC=${QUILLET_SOURCE_DIR:-$(cd "$(dirname "$0")/.." && pwd)}
BUILD=$(cd "${1:-$SRC/build}" && pwd)
ROUNDS=${2:-3}
RUN="$BUILD/bench/guard_run"
[[ -x $RUN ]] || { echo "guard.sh: build $RUN first (ninja -C $BUILD guard_run)" >&2; exit 1; }
# The npm cache is the user's own, read before HOME moves to the temporary one; the runs use a
# copy in the temporary home (its immutable contents linked, its index copied), as a user's
# own cache would be.
REAL_NPM_CACHE=${NPM_CACHE:-$(npm config get cache 2>/dev/null || echo "$HOME/.npm")}

tmp=$(mktemp -d /var/tmp/quillet-guard-bench.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
# Not under /tmp: there everything is scratch and the guard would have nothing to keep.
export HOME="$tmp/home"
mkdir -p "$HOME/work"
cd "$HOME/work"
unset XDG_DATA_HOME
TRASH="$HOME/.local/share/Trash/files"
mkdir -p "$TRASH" "$HOME/.local/share/Trash/info"
NPM_CACHE="$HOME/.npm"
if [[ -d $REAL_NPM_CACHE/_cacache ]]; then
  mkdir -p "$NPM_CACHE/_cacache"
  cp -al "$REAL_NPM_CACHE/_cacache/content-v2" "$NPM_CACHE/_cacache/" 2>/dev/null ||
    cp -a "$REAL_NPM_CACHE/_cacache/content-v2" "$NPM_CACHE/_cacache/"
  cp -a "$REAL_NPM_CACHE/_cacache/index-v5" "$NPM_CACHE/_cacache/"
fi

now() { date +%s%N; }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
trash_count() { find "$TRASH" -mindepth 1 -maxdepth 1 | wc -l; }

# The repository to clone: 2,000 small files in 40 folders.
git init -q source
for d in $(seq 1 40); do
  mkdir -p "source/dir$d"
  for f in $(seq 1 50); do printf 'file %d of folder %d\n' "$f" "$d" >"source/dir$d/f$f.txt"; done
done
git -C source add -A
git -C source -c user.email=b@b -c user.name=b commit -qm files

mkdir -p page
cp "$SRC/frontend/package.json" "$SRC/frontend/package-lock.json" page/

clone() { git clone -q source clone && rm -rf clone; }
npm_ci() { (cd page && npm ci --offline --ignore-scripts --no-audit --no-fund --cache "$NPM_CACHE" >/dev/null 2>&1); }
pdfkit() {
  cmake -S "$SRC" -B pdfkit-build -G Ninja -DQUILLET_GTK=OFF -DQUILLET_FRONTEND=OFF >/dev/null &&
    ninja -C pdfkit-build pdfkit >/dev/null
}

measure() {  # name, function, cleanup before each run[, rounds]
  local name=$1 fn=$2 prep=$3 rounds=${4:-$ROUNDS} plain=() guarded=() bounded=() bare=() before after left=0 t
  local script="$(declare -f "$fn"); NPM_CACHE='$NPM_CACHE'; SRC='$SRC'; $fn"
  for ((i = 0; i < rounds; i++)); do
    $prep
    t=$(now); $fn; plain+=($(($(now) - t)))
    $prep
    before=$(trash_count)
    t=$(now); "$RUN" bash -c "$script"; guarded+=($(($(now) - t)))
    after=$(trash_count)
    left=$((left + after - before))
    $prep
    t=$(now); "$RUN" --floor bash -c "$script"; bare+=($(($(now) - t)))
    if [[ -n $BOUNDED ]]; then
      $prep
      t=$(now); "$RUN" --bounded bash -c "$script"; bounded+=($(($(now) - t)))
    fi
  done
  local p g f b=0
  p=$(printf '%s\n' "${plain[@]}" | median)
  g=$(printf '%s\n' "${guarded[@]}" | median)
  f=$(printf '%s\n' "${bare[@]}" | median)
  [[ -n $BOUNDED ]] && b=$(printf '%s\n' "${bounded[@]}" | median)
  awk -v n="$name" -v p="$p" -v g="$g" -v f="$f" -v b="$b" -v l="$left" -v r="$rounds" \
    'BEGIN { printf "%-28s unguarded %8.1f ms  guarded %8.1f ms  ratio %.3f  trash entries left %d (over %d runs)\n", n, p/1e6, g/1e6, g/p, l, r
             printf "%-28s trapping alone %8.1f ms  ratio %.3f (the floor on this machine)\n", "", f/1e6, f/p
             if (b > 0) printf "%-28s unbounded %8.1f ms  bounded %8.1f ms  bounded ÷ unbounded %.3f (goal <= 1.02)\n", "", g/1e6, b/1e6, b/g }'
}

# The bounded runs need a kernel with Landlock; without it they are left out, said once.
BOUNDED=1
if ! "$RUN" --bounded true 2>/dev/null; then
  BOUNDED=
  echo "bounded runs skipped: $("$RUN" --bounded true 2>&1 | head -1)"
fi

nothing() { :; }
clear_modules() { rm -rf page/node_modules; }
# Outside the timed runs: what a run left is not the next run's to remove.
clear_build() { rm -rf pdfkit-build; }
# Under a second a run: three times the rounds, so one slow run moves the median less.
measure "git clone + rm -rf (2,000)" clone nothing $((ROUNDS * 3))
if [[ -d $NPM_CACHE/_cacache ]]; then
  measure "npm ci (offline cache)" npm_ci clear_modules
else
  echo "npm ci (offline cache)       skipped: no npm cache at $NPM_CACHE"
fi
if [[ ${GUARD_BENCH_SKIP_BUILD:-} != 1 ]]; then measure "build of tools/pdfkit" pdfkit clear_build; fi
