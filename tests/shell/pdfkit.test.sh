#!/bin/bash
# The built pdfkit program on small PDFs made for the test through qpdf: every command's main
# path, its messages and exit status, the results checked with qpdf and pdftotext, the cases
# that could damage an input, and the optional tools (real ones, and stand-ins on PATH).
set -uo pipefail

BUILD="${QUILLET_BUILD_DIR:?}"
PDFKIT="$BUILD/tools/pdfkit/pdfkit"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export HOME="$tmp/home"
mkdir -p "$HOME" "$tmp/in" "$tmp/empty" "$tmp/fakes"
"$BUILD/tests/make_pdfs" "$tmp/in" || { echo "FAIL: cannot make the test PDFs" >&2; exit 1; }
for tool in qpdf pdftotext pdftoppm ocrmypdf pdftk; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/bootstrap installs it)" >&2; exit 1; }
done

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# run [VAR=value ...] -- <pdfkit args...>: in a fresh work folder holding copies of the inputs;
# sets $out, $err and $status.
fresh() {
  work="$tmp/work_$RANDOM$RANDOM"
  mkdir -p "$work"
  cp "$tmp/in/"*.pdf "$work/"
  cd "$work" || exit 1
}
run() {
  local envs=()
  while [[ "$1" != "--" ]]; do envs+=("$1"); shift; done
  shift
  out=$(env "${envs[@]}" "$PDFKIT" "$@" 2>"$tmp/err")
  status=$?
  err=$(cat "$tmp/err")
}
pk() { run -- "$@"; }

expect() { # <what> <status> <stdout substring> [<stderr substring>]
  [[ "$status" == "$2" ]] || fail "$1: status $status, expected $2 (stderr: $err)"
  [[ -z "$3" || "$out" == *"$3"* ]] || fail "$1: stdout lacks '$3': $out"
  [[ -z "${4:-}" || "$err" == *"$4"* ]] || fail "$1: stderr lacks '$4': $err"
}
pages() { qpdf --show-npages "$1" 2>/dev/null; }
valid() { qpdf --check "$1" >/dev/null 2>&1 || fail "$2: $1 is not a valid PDF"; }
text_of() { pdftotext "$1" - 2>/dev/null | tr -s '\n\f ' ' '; }

# --- help, version, unknown words --------------------------------------------------------------
fresh
for args in "" "--help" "-h" "help"; do
  pk $args
  expect "help '$args'" 0 "pdfkit — PDF toolkit for quillet"
  [[ "$out" == *"Usage: pdfkit <command> [flags] <input> [output]"* && "$out" == *"--check-deps"* &&
     "$out" == *"Page ranges (--pages)"* && "$out" == *"report_01.pdf"* ]] || fail "help text incomplete"
done
for args in --version -version version; do
  pk $args
  [[ "$status" == 0 && "$out" == "pdfkit 0.1.0" ]] || fail "version '$args': $status '$out'"
done
pk frobnicate
expect "unknown command" 1 "" "Unknown command: frobnicate"
[[ "$err" == *"Run 'pdfkit --help' for usage."* ]] || fail "unknown command hint"
pk split --help
expect "command help" 0 "Usage: pdfkit split <input.pdf> --pages 1-5 [-o output.pdf]"

# --- usage and flag errors ---------------------------------------------------------------------
while IFS='|' read -r args message; do
  pk $args
  expect "'$args'" 1 "" "Error: $message"
done <<'CASES'
info|Usage: pdfkit info <input.pdf>
compress|Usage: pdfkit compress <input.pdf> [-o output.pdf]
merge text.pdf|Usage: pdfkit merge <file1.pdf> <file2.pdf> [...] [-o output.pdf]
split|Usage: pdfkit split <input.pdf> --pages 1-5 [-o output.pdf]
rotate|Usage: pdfkit rotate <input.pdf> --angle 90 [--pages 1-3] [-o output.pdf]
encrypt|Usage: pdfkit encrypt <input.pdf> --password <password> [-o output.pdf]
decrypt -v|Usage: pdfkit decrypt <input.pdf> --password <password> [-o output.pdf]
text|Usage: pdfkit text <input.pdf> [--pages 1-5] [--raw] [-o output.txt]
ocr|Usage: pdfkit ocr <input.pdf> [--language eng] [-o output.pdf]
tables|Usage: pdfkit tables <input.pdf> [--pages 1,2,3] [-o outdir]
images|Usage: pdfkit images <input.pdf> [--format png|jpg] [--dpi 300] [--pages 1-5] [-o outdir]
flatten|Usage: pdfkit flatten <input.pdf> [-o output.pdf]
compress text.pdf -o|--output requires a value
split twelve.pdf --pages|--pages requires a value
info --bogus text.pdf|unknown flag: --bogus
compress text.pdf --pages 1|unknown flag: --pages
text --raw=yes text.pdf|--raw takes no value
rotate text.pdf|--angle is required (90, 180, or 270)
rotate text.pdf --angle 45|Angle must be 90, 180, or 270 (got: 45)
encrypt text.pdf|--password is required
images twelve.pdf --format gif|Format must be png or jpg (got: gif)
images twelve.pdf --dpi many|DPI must be a whole number from 1 to 2400 (got: many)
CASES
[[ ! -e "$work/--bogus" && ! -e "$work/text_compressed.pdf" ]] || fail "a failed command left a file"
pk compress text.pdf small.pdf
expect "output as the second word" 0 "" ""
valid small.pdf "output as the second word"
pk compress text.pdf small.pdf -o other.pdf
expect "output given twice" 1 "" "Error: unexpected argument: small.pdf"

# --- page ranges -------------------------------------------------------------------------------
while IFS='|' read -r range expected; do
  fresh
  pk split twelve.pdf --pages "$range" -o part.pdf
  if [[ "$expected" == Error* ]]; then
    expect "range '$range'" 1 "" "$expected"
    [[ ! -e part.pdf ]] || fail "range '$range' wrote a file"
  else
    expect "range '$range'" 0 "✓ Extracted pages $range → part.pdf"
    valid part.pdf "range '$range'"
    [[ "$(text_of part.pdf)" == "$expected" ]] || fail "range '$range': '$(text_of part.pdf)'"
  fi
done <<'CASES'
2-4|Page 2 Page 3 Page 4 
7|Page 7 
3,1|Page 3 Page 1 
11-|Page 11 Page 12 
-2, 12|Page 1 Page 2 Page 12 
5-3|Error: invalid page range "5-3": "5-3" runs backwards
13|Error: invalid page range "13": page 13 is past the last page (12)
0|Error: invalid page range "0": "0" is not a page or a span of pages
1,,2|Error: invalid page range "1,,2": empty part
a-b|Error: invalid page range "a-b": "a-b" is not a page or a span of pages
CASES

# --- info ----------------------------------------------------------------------------------------
fresh
pk info text.pdf
expect info 0 "File:       text.pdf"
for line in "Pages:      1" "Version:    1.3" "Title:      Quarterly report" "Author:     Ada Lovelace" "Size:       "; do
  [[ "$out" == *"$line"* ]] || fail "info lacks '$line': $out"
done
[[ "$out" != *"Encrypted:"* && "$out" != *"Subject:"* ]] || fail "info shows lines that do not apply"
pk info missing.pdf
expect "info on a missing file" 1 "" "Error: Cannot open missing.pdf: No such file or directory"
pk info encrypted.pdf
expect "info without the password" 1 "" "Error: Cannot read PDF info: "
pk info twelve.pdf
[[ "$out" == *"Pages:      12"* ]] || fail "info page count: $out"

# --- compress ------------------------------------------------------------------------------------
fresh
pk compress twelve.pdf -v
expect compress 0 "Before: "
[[ "$out" == *"After:  "* && "$out" =~ ✓\ (Compressed\ .*\ →\ .*\ \([0-9]+%\ smaller\)|Saved\ to) ]] || fail "compress lines: $out"
valid twelve_compressed.pdf compress
[[ "$(pages twelve_compressed.pdf)" == 12 ]] || fail "compress lost pages"
# A second run on its own output names the input as the output; it must stay whole.
pk compress twelve_compressed.pdf
expect "compress in place" 0 "✓ Saved to twelve_compressed.pdf (already optimal, no size reduction)"
valid twelve_compressed.pdf "compress in place"
[[ "$(pages twelve_compressed.pdf)" == 12 ]] || fail "compress in place lost pages"
pk compress text.pdf -o nowhere/out.pdf
expect "compress into a missing folder" 1 "" "Error: Compression failed: cannot write nowhere/out.pdf"
cmp -s text.pdf "$tmp/in/text.pdf" || fail "a failed compress changed its input"
[[ -z "$(ls -A . | grep pdfkit-)" ]] || fail "a temporary file was left behind: $(ls -A)"

# --- merge ---------------------------------------------------------------------------------------
fresh
pk merge text.pdf twelve.pdf
expect merge 0 "✓ Merged 2 files → merged.pdf"
valid merged.pdf merge
[[ "$(text_of merged.pdf)" == "Hello from quillet Second line Page 1 "*"Page 12 " ]] || fail "merge order: $(text_of merged.pdf)"
pk merge twelve.pdf text.pdf -o twelve.pdf
expect "merge into its first input" 0 "✓ Merged 2 files → twelve.pdf"
valid twelve.pdf "merge into its first input"
[[ "$(pages twelve.pdf)" == 13 ]] || fail "merge into its first input: $(pages twelve.pdf) pages"
echo keep >kept.pdf
pk merge text.pdf missing.pdf -o kept.pdf
expect "merge with a missing input" 1 "" "Error: Merge failed: "
[[ "$(cat kept.pdf)" == keep ]] || fail "a failed merge replaced its output"

# --- split without a range -----------------------------------------------------------------------
fresh
pk split twelve.pdf
expect "split per page" 0 "✓ Split into individual pages → ./"
for n in 01 07 12; do
  valid "twelve_$n.pdf" "split page $n"
  [[ "$(text_of "twelve_$n.pdf")" == "Page ${n#0} " ]] || fail "split page $n holds '$(text_of "twelve_$n.pdf")'"
done
[[ "$(ls twelve_*.pdf | wc -l)" == 12 ]] || fail "split made $(ls twelve_*.pdf | wc -l) files"
pk split text.pdf -o parts/deeper
expect "split into a new folder" 0 "✓ Split into individual pages → parts/deeper/"
valid parts/deeper/text_1.pdf "split into a new folder"

# --- rotate --------------------------------------------------------------------------------------
rotated() { qpdf --qdf --object-streams=disable "$1" - 2>/dev/null | grep -c "/Rotate $2"; }
fresh
pk rotate twelve.pdf 90
expect "rotate by positional angle" 0 "✓ Rotated all pages by 90° → twelve_rotated.pdf"
[[ "$(rotated twelve_rotated.pdf 90)" == 12 ]] || fail "rotate all: $(rotated twelve_rotated.pdf 90) pages turned"
pk rotate twelve.pdf --angle 180 --pages 2,5-6 -o some.pdf
expect "rotate some pages" 0 "✓ Rotated pages 2,5-6 by 180° → some.pdf"
[[ "$(rotated some.pdf 180)" == 3 ]] || fail "rotate some: $(rotated some.pdf 180) pages turned"
pk rotate text.pdf -a 270 -o text.pdf
expect "rotate onto itself" 0 "→ text.pdf"
valid text.pdf "rotate onto itself"
[[ "$(rotated text.pdf 270)" == 1 ]] || fail "rotate onto itself did not turn the page"

# --- encrypt and decrypt -------------------------------------------------------------------------
fresh
pk encrypt text.pdf --password "pa ss"
expect encrypt 0 "✓ Encrypted → text_encrypted.pdf"
qpdf --requires-password text_encrypted.pdf; [[ $? == 0 ]] || fail "encrypted output opens without a password"
[[ "$(qpdf --show-encryption --password="pa ss" text_encrypted.pdf 2>/dev/null)" == *AESv3* ]] || fail "not AES-256"
pk decrypt text_encrypted.pdf --pw "pa ss"
expect decrypt 0 "✓ Decrypted → text_decrypted.pdf"
qpdf --requires-password text_decrypted.pdf; [[ $? == 2 ]] || fail "decrypted output still needs a password"
[[ "$(text_of text_decrypted.pdf)" == "Hello from quillet Second line " ]] || fail "decrypted text"
echo keep >kept.pdf
pk decrypt encrypted.pdf --password wrong -o kept.pdf
expect "decrypt with a wrong password" 1 "" "Error: Decrypt failed: "
[[ "$(cat kept.pdf)" == keep ]] || fail "a failed decrypt replaced its output"

# --- text ----------------------------------------------------------------------------------------
fresh
pk text twelve.pdf
expect "text through pdftotext" 0 "Page 1"
run PATH="$tmp/empty" -- text twelve.pdf -v
expect "text built in" 0 "" "Extracted 86 characters via built-in extractor (qpdf)"
[[ "$(printf '%s' "$out" | tr '\n' ' ')" == "Page 1 Page 2 Page 3 Page 4 Page 5 Page 6 Page 7 Page 8 Page 9 Page 10 Page 11 Page 12" ]] ||
  fail "built-in text out of page order: $out"
run PATH="$tmp/empty" -- text text.pdf --pages 1
[[ "$out" == $'Hello from quillet\nSecond line' ]] || fail "built-in TJ and Tj: '$out'"
for path in "$PATH" "$tmp/empty"; do
  run PATH="$path" -- text twelve.pdf --pages 2-3,10
  [[ "$(printf '%s' "$out" | tr -s '\n\f ' ' ')" == "Page 2 Page 3 Page 10 " || "$(printf '%s' "$out" | tr -s '\n\f ' ' ')" == "Page 2 Page 3 Page 10" ]] ||
    fail "text of chosen pages (PATH=$path): '$out'"
done
run PATH="$tmp/empty" -- text image.pdf
expect "text of a picture" 0 "" "Warning: No text content extracted. The PDF may contain scanned images — try 'pdfkit ocr' first."
[[ "$err" == *"Tip: Install poppler for better text extraction: sudo apt-get install poppler-utils"* ]] || fail "poppler tip"
pk text image.pdf
[[ "$status" == 0 && "$err" == *"Warning: No text"* && "$err" != *"Tip:"* ]] || fail "text of a picture with poppler: $err"
pk text text.pdf -o words.txt
expect "text to a file" 0 "✓ Text extracted → words.txt"
grep -q "Hello from quillet" words.txt || fail "text file content"
pk text text.pdf --raw
expect "raw content" 0 "(Hello from quillet) Tj"
pk text text.pdf --raw -o raw.txt
expect "raw content to a file" 0 "✓ Raw content extracted → raw.txt"
pk text encrypted.pdf
expect "text without the password" 1 "" "invalid password"

# --- images --------------------------------------------------------------------------------------
fresh
pk images twelve.pdf --format JPG --dpi 20 --pages 2-3,5
expect "images as JPG" 0 "✓ Converted 3 pages to JPG → twelve_images/"
[[ "$(ls twelve_images)" == $'page-02.jpg\npage-03.jpg\npage-05.jpg' ]] || fail "images made: $(ls twelve_images)"
pk images twelve.pdf --format jpg --dpi 20 --pages 2
expect "images counts only what it made" 0 "✓ Converted 1 pages to JPG → twelve_images/"
pk images text.pdf --dpi 20 -o pngs
expect "images as PNG" 0 "✓ Converted 1 pages to PNG → pngs/"
[[ "$(od -An -c -N4 pngs/page-1.png | tr -d ' ')" == *PNG* ]] || fail "not a PNG"
run PATH="$tmp/empty" -- images twelve.pdf
expect "images without poppler" 1 "" "pdftoppm (poppler) is not installed."
[[ "$err" == *"Install it with: sudo apt-get install poppler-utils"* ]] || fail "poppler hint"

# --- flatten and ocr (the real tools) ------------------------------------------------------------
fresh
qdf() { qpdf --qdf --object-streams=disable "$1" - 2>/dev/null; }
[[ "$(qdf form.pdf)" == *"/FT /Tx"* ]] || fail "the form fixture has no field"
pk flatten form.pdf
expect flatten 0 "✓ Flattened form fields → form_flat.pdf"
valid form_flat.pdf flatten
[[ "$(qdf form_flat.pdf)" != *"/FT /Tx"* ]] || fail "flatten kept the field"
[[ "$(text_of form_flat.pdf)" == *"Filled in"* ]] || fail "flatten lost the field's value"
run PATH="$tmp/empty" -- flatten form.pdf
expect "flatten without pdftk" 1 "" "pdftk is not installed."
[[ "$err" == *"Install it with: sudo apt-get install pdftk-java"* ]] || fail "pdftk hint"

pdftoppm -r 150 -gray text.pdf scan >/dev/null && "$BUILD/tests/make_pdfs" scan scan-1.pgm scan.pdf || fail "no scan fixture"
[[ -z "$(text_of scan.pdf | tr -d ' ')" ]] || fail "the scan fixture already holds text"
pk ocr scan.pdf
expect ocr 0 "✓ OCR complete → scan_ocr.pdf"
valid scan_ocr.pdf ocr
[[ "$(text_of scan_ocr.pdf)" == *"Hello from quillet"* ]] || fail "ocr text: $(text_of scan_ocr.pdf)"
run PATH="$tmp/empty" -- ocr scan.pdf
expect "ocr without ocrmypdf" 1 "" "ocrmypdf is not installed."
[[ "$err" == *"Install it with: sudo apt-get install ocrmypdf tesseract-ocr-eng"* ]] || fail "ocrmypdf hint"

# --- stand-ins on PATH: what the optional tools are given ----------------------------------------
fakes="$tmp/fakes"
log="$tmp/calls.log"
fake() { printf '#!/bin/bash\necho "%s $*" >>"%s"\n%s\n' "$1" "$log" "$2" >"$fakes/$1"; chmod 755 "$fakes/$1"; }
fake ocrmypdf '/bin/cp "${@: -2:1}" "${@: -1}"'
fake pdftk 'exit 3'
fake pdftoppm 'exit 0'
fresh
: >"$log"
cp text.pdf ./-odd.pdf
run PATH="$fakes" -- ocr ./-odd.pdf -l deu -v -o read.pdf
expect "ocr stand-in" 0 "✓ OCR complete → read.pdf"
grep -q -- "^ocrmypdf --skip-text --language=deu ./-odd.pdf ./.read.pdf.pdfkit-" "$log" || fail "ocrmypdf arguments: $(cat "$log")"
run PATH="$fakes" -- ocr text.pdf
grep -q -- "--language=eng --quiet text.pdf" "$log" || fail "ocr default language and quiet: $(cat "$log")"
echo keep >kept.pdf
run PATH="$fakes" -- flatten form.pdf -o kept.pdf
expect "flatten failing" 1 "" "Error: Flatten failed: "
[[ "$(cat kept.pdf)" == keep && -z "$(ls -A | grep pdfkit-)" ]] || fail "a failed flatten replaced its output or left a file"

# --- tables and the Python helpers ---------------------------------------------------------------
# A stand-in python3 that "has" pdfplumber: it answers the import check and shows how the
# helper script is run.
fake python3 'if [[ "$1 $2" == "-P -c" ]]; then exit 0; fi
[[ "$1" == -P ]] || { echo "not isolated" >&2; exit 9; }
/usr/bin/stat -c "%a" "${2%/*}" >>"'"$log"'"
echo "  Table 1 (2 rows) -> $4/table_1.csv"'
fresh
: >"$log"
run PATH="$fakes" -- tables twelve.pdf --pages 2-3
expect "tables" 0 "  Table 1 (2 rows) -> twelve_tables/table_1.csv"
grep -q "^python3 -P /.*/pdfkit-tables-.*/tables_extract.py twelve.pdf twelve_tables 2 3$" "$log" || fail "tables helper run: $(cat "$log")"
grep -qx 700 "$log" || fail "the helper script's folder is not private: $(cat "$log")"
run PATH="$tmp/empty" -- tables twelve.pdf
expect "tables without Python or uv" 1 "" "Cannot set up pdfplumber: uv not found; install it with: pipx install uv"
run PATH="$fakes" -- tables twelve.pdf --pages 40
expect "tables with a bad range" 1 "" 'invalid page range "40"'

# The table helper itself, in the real python3, over a stand-in pdfplumber whose pages come
# from $FAKE_TABLES.
mkdir -p "$tmp/py/pdfplumber"
cat >"$tmp/py/pdfplumber/__init__.py" <<'PY'
import builtins, json, os
class _Page:
    def __init__(self, page): self._page = page
    def extract_tables(self): return self._page.get("tables", [])
    def extract_text(self): return self._page.get("text", "")
class _Pdf:
    def __init__(self):
        with builtins.open(os.environ["FAKE_TABLES"]) as f: self.pages = [_Page(p) for p in json.load(f)]
    def __enter__(self): return self
    def __exit__(self, *exc): return False
def open(path): return _Pdf()
PY
printf '%s' '[{"tables": [[["Name", "Qty"], ["Tea", null]]]}, {}, {"tables": [[["a"]], [["b", "c"], ["d", "e"]]]}]' >"$tmp/tables.json"
fresh
run PYTHONPATH="$tmp/py" FAKE_TABLES="$tmp/tables.json" -- tables twelve.pdf --pages 3,1 -o csv
expect "table helper" 0 "  Table 1 (1 rows) -> csv/table_1.csv"
[[ "$out" == *"  Table 3 (2 rows) -> csv/table_3.csv"* && "$out" == *$'\n\n✓ Extracted 3 table(s)'* ]] || fail "table helper lines: $out"
[[ "$(cat csv/table_3.csv)" == $'Name,Qty\r\nTea,\r' ]] || fail "table CSV: $(od -c csv/table_3.csv)"
run PYTHONPATH="$tmp/py" FAKE_TABLES="$tmp/tables.json" -- tables twelve.pdf --pages 2
expect "table helper without tables" 1 "" "No tables found in the PDF."

# --- dependency report ---------------------------------------------------------------------------
run PATH="$tmp/empty" -- --check-deps
expect "deps with nothing" 0 "pdfkit dependency check"
for line in "  ✓ pdfkit info        ready" "  ✓ pdfkit text        ready" \
  "  ✗ ocrmypdf                missing   → sudo apt-get install ocrmypdf tesseract-ocr-eng" \
  "  ✗ poppler (pdftoppm)      missing   → sudo apt-get install poppler-utils" \
  "  ✗ pdftk                   missing   → sudo apt-get install pdftk-java" \
  "  ✗ pdfplumber (Python)     missing   → uv pip install --python ~/quillet/venv/bin/python3 pdfplumber" \
  "Some optional tools are missing. Install them to unlock all commands."; do
  [[ "$out" == *"$line"* ]] || fail "deps with nothing lacks '$line'"
done
run PATH="$fakes" -- --check-deps
for line in "  ✓ ocrmypdf                ready     (pdfkit ocr)" "  ✓ pdftk                   ready     (pdfkit flatten)" \
  "  ✓ pdfplumber (Python)     ready     (pdfkit tables)" "All dependencies satisfied!"; do
  [[ "$out" == *"$line"* ]] || fail "deps with stand-ins lacks '$line'"
done
# The managed interpreter is asked first.
mkdir -p "$HOME/quillet/venv/bin"
cp "$fakes/python3" "$HOME/quillet/venv/bin/python3"
run PATH="$tmp/empty" -- --check-deps
[[ "$out" == *"  ✓ pdfplumber (Python)     ready"* ]] || fail "deps ignores the managed interpreter"

if ((failures)); then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "pdfkit: all checks passed"
