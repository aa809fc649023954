#!/bin/bash
# pdfkit merge, split and compress on a generated 500-page PDF beside qpdf's command line doing
# the same job; prints each time and the ratio (goal: within 1.2x). Asserts nothing.
#
#   bench/pdfkit.sh [build-dir] [runs]   (default: build, 3; the best run of each counts)
set -euo pipefail
BUILD=$(cd "${1:-build}" && pwd)
RUNS=${2:-3}
PDFKIT="$BUILD/tools/pdfkit/pdfkit"
MAKE_PDFS="$BUILD/tests/make_pdfs"
if [[ ! -x $PDFKIT || ! -x $MAKE_PDFS ]]; then
  ninja -C "$BUILD" pdfkit make_pdfs >/dev/null
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export HOME="$tmp"
cd "$tmp"
"$MAKE_PDFS" "$tmp"
copies=()
for _ in $(seq 42); do copies+=(twelve.pdf); done
qpdf --empty --pages "${copies[@]}" -- many.pdf
qpdf --empty --pages many.pdf 1-500 -- big.pdf
# Two different files to merge: qpdf reads a file named twice only once.
cp big.pdf big2.pdf

# best_ms <command...>: the shortest wall time of $RUNS runs, in milliseconds.
best_ms() {
  local best="" start end ms
  for _ in $(seq "$RUNS"); do
    rm -rf out && mkdir out
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    ms=$(((end - start) / 1000000))
    if [[ -z $best || $ms -lt $best ]]; then best=$ms; fi
  done
  echo "$best"
}

report() { # <job> <pdfkit ms> <qpdf ms>
  awk -v job="$1" -v a="$2" -v b="$3" \
    'BEGIN { r = (b > 0) ? a / b : 0; printf "%-9s pdfkit %6d ms   qpdf %6d ms   ratio %.2fx\n", job, a, b, r }'
}

echo "pdfkit beside qpdf on a 500-page PDF (best of $RUNS)"
report merge "$(best_ms "$PDFKIT" merge big.pdf big2.pdf -o out/m.pdf)" \
  "$(best_ms qpdf --empty --pages big.pdf big2.pdf -- out/m.pdf)"
report split "$(best_ms "$PDFKIT" split big.pdf -o out)" \
  "$(best_ms qpdf --split-pages big.pdf out/page.pdf)"
report compress "$(best_ms "$PDFKIT" compress big.pdf -o out/c.pdf)" \
  "$(best_ms qpdf --object-streams=generate --compress-streams=y --decode-level=generalized \
    --remove-unreferenced-resources=yes big.pdf out/c.pdf)"
