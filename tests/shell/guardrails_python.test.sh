# The python and python3 wrappers: the interpreter's deletion functions go through the rm
# wrapper inside a session, in every way a program can start Python.
source "$(dirname "$0")/lib/guardrails_harness.sh"

files='echo a > a.txt; echo b > b.txt; mkdir build; echo x > build/x; mkdir empty'
moved() { printf "quillet: '%s' moved to Trash" "$1"; }
remove_module='echo "import os; os.remove(\"a.txt\")" > delmod.py'

gr_trash_mode real
#      name                            runner    setup   command                                                                rc stderr                  where things ended up
gr_row "os.remove"                     bash_tool "$files" "python3 -c 'import os; os.remove(\"a.txt\")'"                         0 "$(moved a.txt)"        trashed:a.txt kept:b.txt
gr_row "os.unlink with dir_fd ignored" bash_tool "$files" "python3 -c 'import os; os.unlink(\"a.txt\", dir_fd=None)'"            0 "$(moved a.txt)"        trashed:a.txt
gr_row "shutil.rmtree"                 bash_tool "$files" "python3 -c 'import shutil; shutil.rmtree(\"build\")'"                 0 ""                      trashed:build
gr_row "shutil.rmtree missing"         bash_tool "$files" "python3 -c 'import shutil; shutil.rmtree(\"nope\"); print(\"ok\")'"   0 ""                      out:ok
gr_row "Path.unlink"                   bash_tool "$files" "python3 -c 'from pathlib import Path; Path(\"a.txt\").unlink()'"      0 "$(moved a.txt)"        trashed:a.txt
gr_row "Path.unlink missing_ok"        bash_tool "$files" "python3 -c 'from pathlib import Path; Path(\"nope\").unlink(missing_ok=True); print(\"ok\")'" 0 "" out:ok
gr_row "Path.unlink missing raises"    bash_tool "$files" "python3 -c 'from pathlib import Path
try:
    Path(\"nope\").unlink()
except OSError as e:
    print(type(e).__name__, e)'"                                                                                                     0 ""                      "out:OSError quillet: rm: cannot remove 'nope': No such file or directory"
gr_row "Path.rmdir is recursive"       bash_tool "$files" "python3 -c 'from pathlib import Path; Path(\"build\").rmdir()'"       0 ""                      trashed:build
gr_row "os.rmdir untouched"            bash_tool "$files" "python3 -c 'import os; os.rmdir(\"empty\")'"                          0 ""                      gone:empty
gr_row "originals kept"                bash_tool "$files" "python3 -c 'import os, shutil; print(callable(os._orig_remove), callable(os._orig_unlink), callable(shutil._orig_rmtree))'" 0 "" "out:True True True"
gr_row "dash path is no option"        bash_tool "echo d > ./-f" "python3 -c 'import os; os.remove(\"-f\")'"                    0 "$(moved -f)"           trashed:-f
gr_row "argv after -c kept"            bash_tool "$files" "python3 -c 'import sys; print(sys.argv[1:])' x -y"                    0 ""                      "out:['x', '-y']"
gr_row "leading options kept"          bash_tool "$files" "python3 -B -W ignore -c 'import os, sys; os.remove(\"a.txt\"); print(sys.dont_write_bytecode)'" 0 "$(moved a.txt)" trashed:a.txt out:True
gr_row "python name falls back"        bash_tool "$files" "python -c 'import os; os.remove(\"a.txt\")'"                          0 "$(moved a.txt)"        trashed:a.txt
gr_row "script"                        bash_tool "$files; $remove_module" 'python3 delmod.py'                                     0 "$(moved a.txt)"        trashed:a.txt
gr_row "script after --"               bash_tool "$files; $remove_module" 'python3 -- delmod.py'                                  0 "$(moved a.txt)"        trashed:a.txt
gr_row "module"                        bash_tool "$files; $remove_module" 'python3 -m delmod'                                     0 "$(moved a.txt)"        trashed:a.txt
gr_row "module keeps PYTHONPATH"       bash_tool "$files; mkdir lib; echo 'print(\"lib\")' > lib/libmod.py" 'PYTHONPATH=lib python3 -m libmod' 0 ""    out:lib
gr_row "pip runs patched"              bash_tool "$files" "python3 -m pip --version >/dev/null && python3 -m pip --version | cut -c1-4" 0 ""              "out:pip "
gr_row "stdin"                         bash_tool "$files" "echo 'import os; os.remove(\"a.txt\")' | python3 -"                     0 "$(moved a.txt)"        trashed:a.txt
gr_row "here-document, no dash"        bash_tool "$files" "python3 <<'EOF'
import os; os.remove(\"a.txt\")
EOF"                                                                                                                         0 "$(moved a.txt)"        trashed:a.txt
gr_row "pipe, no dash"                 bash_tool "$files" "echo 'import os; os.remove(\"a.txt\")' | python3"                       0 "$(moved a.txt)"        trashed:a.txt
gr_row "isolated -c"                   bash_tool "$files" "python3 -I -c 'import os; os.remove(\"a.txt\")'"                      0 "$(moved a.txt)"        trashed:a.txt
gr_row "isolated script"               bash_tool "$files; $remove_module" 'python3 -I delmod.py'                                 0 "$(moved a.txt)"        trashed:a.txt
gr_row "-E module"                     bash_tool "$files; $remove_module" 'python3 -E -m delmod'                                 0 "$(moved a.txt)"        trashed:a.txt
gr_row "isolated stdin"                bash_tool "$files" "echo 'import os, sys; os.remove(\"a.txt\"); print(sys.argv)' | python3 -I - x" 0 "$(moved a.txt)" trashed:a.txt "out:['-', 'x']"
gr_row "interactive"                   bash_tool "$files" "echo 'import os; os.remove(\"a.txt\")' | python3 -i -q 2>&1 | grep -v '^>>> \$' | grep -c moved" 0 "" trashed:a.txt out:1

# The rm wrapper's failure reaches the program as an OSError with the wrapper's message.
gr_require_namespaces
gr_trash_mode fail
# A Trash that cannot be written (a file where its folder belongs): every move fails.
blocked="$files; mkdir -p ../.local/share && echo blocker > ../.local/share/Trash"
gr_row "failure raises"                bash_tool "$blocked" "python3 -c 'import os
try:
    os.remove(\"a.txt\")
except OSError as e:
    print(e)'"                                                                                                                      0 ""                      "out:quillet: rm: failed to trash 'a.txt'" kept:a.txt
gr_row "rmtree ignore_errors"          bash_tool "$blocked" "python3 -c 'import shutil; shutil.rmtree(\"build\", ignore_errors=True); print(\"ok\")'" 0 "" out:ok kept:build
gr_trash_mode real

# Outside a session the real interpreter runs with nothing added.
gr_row "no session: plain python"      bash_tool "$files" "unset QUILLET_SESSION; python3 -c 'import os; print(1, hasattr(os, \"_orig_remove\")); os.remove(\"a.txt\")'" 0 "" "out:1 False" gone:a.txt
gr_row "no session: module"            bash_tool "$files; $remove_module" 'QUILLET_SESSION=0 python3 -m delmod'                  0 ""                      gone:a.txt

# Finding the real interpreter.
gr_row "only the wrapper on PATH"      bash_tool "$files" "PATH='$GR_BIN' python3 -c 'print(1)'"                                 1 "quillet: could not find real python3 executable"
gr_row "only the wrapper, no session"  bash_tool "$files" "unset QUILLET_SESSION; PATH='$GR_BIN' python -c 'print(1)'"           1 "quillet: could not find real python executable"
gr_row "wrapper dir spelled twice"     bash_tool "$files" "PATH='$GR_BIN/:$GR_BIN/../bin:$GR_SYSTEM_PATH' python3 -c 'print(1)'" 0 ""                   out:1
gr_row "missing interpreter name"      bash_tool "$files" "'$GR_BIN/_python_guard'"                                               1 "quillet: missing wrapped Python executable name"

gr_finish
