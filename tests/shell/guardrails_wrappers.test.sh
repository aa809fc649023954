# The command wrappers rm, unlink and env as programs reach them: through PATH from bash,
# by full path through env, and with env -i clearing the environment.
source "$(dirname "$0")/lib/guardrails_harness.sh"

files='echo n > notes.txt; mkdir build; echo x > build/x; echo d > ./-draft; echo a > a.txt; echo b > b.txt'
moved() { printf "quillet: '%s' moved to Trash" "$1"; }

gr_trash_mode real
#      name                         runner    setup   command                                   rc stderr                                   where things ended up
gr_row "rm no operand"              bash_tool "$files" 'rm'                                      1 "quillet: rm: missing operand"           kept:notes.txt
gr_row "rm -f no operand"           bash_tool "$files" 'rm -f'                                   0 ""                                       kept:notes.txt
gr_row "rm -f missing"              bash_tool "$files" 'rm -f missing.txt'                       0 ""
gr_row "rm missing"                 bash_tool "$files" 'rm missing.txt notes.txt'                1 "quillet: rm: cannot remove 'missing.txt': No such file or directory\n$(moved notes.txt)" trashed:notes.txt
gr_row "rm one file"                bash_tool "$files" 'rm notes.txt'                            0 "$(moved notes.txt)"                     trashed:notes.txt kept:a.txt
gr_row "rm -r reports each"         bash_tool "$files" 'rm -r build notes.txt'                   0 "$(moved build)\n$(moved notes.txt)"     trashed:build trashed:notes.txt
gr_row "rm -rf"                     bash_tool "$files" 'rm -rf build notes.txt'                  0 ""                                       trashed:build trashed:notes.txt
gr_row "rm -r -f"                   bash_tool "$files" 'rm -r -f build'                          0 ""                                       trashed:build
gr_row "rm --recursive --force"     bash_tool "$files" 'rm --recursive --force build'            0 ""                                       trashed:build
gr_row "rm -- dash file"            bash_tool "$files" 'rm -- -draft'                            0 "$(moved -draft)"                        trashed:-draft
gr_row "rm no system-path test"     bash_tool "$files" 'rm -f /etc/quillet-no-such-file'         0 ""
gr_row "rm dangling link"           bash_tool "ln -s nowhere dangling" 'rm dangling'            0 "$(moved dangling)"                      trashed:dangling
gr_row "rm dir with slash"          bash_tool "$files" 'rm -r build/'                            0 "$(moved build)"                         trashed:build
gr_row "/bin/rm is the real rm"     bash_tool "$files" '/bin/rm notes.txt'                       0 ""                                       gone:notes.txt
gr_row "unlink one file"            bash_tool "$files" 'unlink notes.txt'                        0 "$(moved notes.txt)"                     trashed:notes.txt
gr_row "unlink -- one file"         bash_tool "$files" 'unlink -- notes.txt'                     0 "$(moved notes.txt)"                     trashed:notes.txt
gr_row "unlink two args"            bash_tool "$files" 'unlink a.txt b.txt'                      1 "/usr/bin/unlink: extra operand ‘b.txt’\nTry '/usr/bin/unlink --help' for more information." kept:a.txt kept:b.txt
gr_row "unlink missing"             bash_tool "$files" 'unlink missing.txt'                      1 "/usr/bin/unlink: cannot unlink 'missing.txt': No such file or directory"
gr_row "env rm"                     bash_tool "$files" 'env rm notes.txt'                        0 "$(moved notes.txt)"                     trashed:notes.txt
gr_row "env /bin/rm -rf"            bash_tool "$files" 'env /bin/rm -rf build'                   0 ""                                       trashed:build
gr_row "env /usr/bin/rm"            bash_tool "$files" 'env /usr/bin/rm notes.txt'               0 "$(moved notes.txt)"                     trashed:notes.txt
gr_row "env assignment rm"          bash_tool "$files" 'env FOO=1 BAR=2 rm notes.txt'            0 "$(moved notes.txt)"                     trashed:notes.txt
gr_row "env -u NAME rm"             bash_tool "$files" 'env -u FOO /bin/rm notes.txt'            0 "$(moved notes.txt)"                     trashed:notes.txt
gr_row "env -uNAME rm"              bash_tool "$files" 'env -uFOO /bin/rm notes.txt'             0 "$(moved notes.txt)"                     trashed:notes.txt
gr_row "env --unset=NAME rm"        bash_tool "$files" 'env --unset=FOO -v rm notes.txt'         0 "*"                                      trashed:notes.txt
gr_row "env -- rm"                  bash_tool "$files" 'env -- rm notes.txt'                     0 "$(moved notes.txt)"                     trashed:notes.txt
gr_row "env unlink"                 bash_tool "$files" 'env /usr/bin/unlink notes.txt'           0 "$(moved notes.txt)"                     trashed:notes.txt
gr_row "env -i HOME rm"             bash_tool "$files" "env -i HOME='$HOME' /bin/rm -rf build"   0 ""                                       trashed:build
gr_row "env -i keeps -i"            bash_tool "$files" "env -i HOME='$HOME' rm -f notes.txt; env -i FOO=1 /usr/bin/env" 0 "" trashed:notes.txt out:FOO=1
gr_row "env -S runs real env"       bash_tool "$files" "env -S '/bin/rm notes.txt'"              0 ""                                       gone:notes.txt
gr_row "env unknown option"         bash_tool "$files" 'env -C . /bin/rm notes.txt'              0 ""                                       gone:notes.txt
gr_row "env other command"          bash_tool "$files" 'env GREETING=hi sh -c "echo \$GREETING"' 0 ""                                       out:hi
gr_row "env alone prints"           bash_tool "$files" 'env | grep "^QUILLET_SESSION="'          0 ""                                       out:QUILLET_SESSION=1
gr_row "rm from a zsh -lc"          bash_tool "$files" 'zsh -lc "rm notes.txt"'                  0 "$(moved notes.txt)"                     trashed:notes.txt

# Outside a session every wrapper is the real program.
gr_row "no session: rm"             bash_tool "$files" 'unset QUILLET_SESSION; rm notes.txt; rm missing' 1 "/bin/rm: cannot remove 'missing': No such file or directory" gone:notes.txt
gr_row "no session: unlink"         bash_tool "$files" 'unset QUILLET_SESSION; unlink notes.txt' 0 ""                                      gone:notes.txt
gr_row "no session: env rm"         bash_tool "$files" 'QUILLET_SESSION=0 env rm -r build'       0 ""                                       gone:build
gr_row "no session: env -i rm"      bash_tool "$files" 'unset QUILLET_SESSION; env -i /bin/rm notes.txt' 0 ""                             gone:notes.txt

gr_require_namespaces

# env -i clears HOME and PATH too; the wrapper still runs with the session flag put back.
gr_trash_mode record
# HOME is kept, so the item reaches the user's own Trash rather than a volume's trash folder.
gr_row "env -i /bin/rm -rf"         bash_tool "$files" 'env -i /bin/rm -rf build'                0 ""                                       trashed:build "log:args=build home=$HOME"
gr_row "env -i rm by name"          bash_tool "$files" 'env -i rm -v a.txt'                      0 "$(moved a.txt)"                        trashed:a.txt "log:args=-v a.txt home=$HOME"
gr_row "env -i HOME= wins"          bash_tool "$files" "env -i HOME='$HOME/elsewhere' rm a.txt"  0 "$(moved a.txt)"                        trashed:a.txt "log:args=a.txt home=$HOME/elsewhere"
gr_row "rm verbose to trash"        bash_tool "$files" 'rm --verbose -vv notes.txt'              0 "$(moved notes.txt)"                    trashed:notes.txt "log:args=-v -v -v notes.txt home=$HOME"
gr_row "rm dash name operand"       bash_tool "$files" 'rm -- -draft'                            0 "$(moved -draft)"                       trashed:-draft "log:args=./-draft home=$HOME"

# Trash tool failing: the move into the freedesktop Trash (created when missing), and a Trash
# that cannot be written (a file where its folder belongs).
no_trash_dir='mkdir -p ../.local/share && echo blocker > ../.local/share/Trash'
gr_trash_mode fail
gr_row "rm fallback"                bash_tool "$files" 'rm -r build notes.txt'                   0 "$(moved build)\n$(moved notes.txt)"     trashed:build trashed:notes.txt
gr_row "rm fallback odd names"      bash_tool "echo s > 'my file%.txt'; echo d > ./-draft" "rm -- 'my file%.txt' -draft" 0 "$(moved 'my file%.txt')\n$(moved -draft)" "trashed:my file%.txt" trashed:-draft
gr_row "rm fallback unavailable"    bash_tool "$files; $no_trash_dir" 'rm notes.txt a.txt'       1 "quillet: rm: failed to trash 'notes.txt'\nquillet: rm: failed to trash 'a.txt'" kept:notes.txt kept:a.txt
gr_row "unlink fallback"            bash_tool "$files" 'unlink notes.txt'                        0 "$(moved notes.txt)"                     trashed:notes.txt
gr_row "unlink fallback unavailable" bash_tool "$files; $no_trash_dir" 'unlink notes.txt'        1 "quillet: unlink: failed to trash 'notes.txt'" kept:notes.txt
gr_row "fallback collision"         bash_tool "$files; mkdir -p ../.local/share/Trash/files; echo old > ../.local/share/Trash/files/a.txt" 'rm a.txt' 0 "$(moved a.txt)" left:a.txt trash:a.txt
gr_check_stamped_once a.txt old a
stamped_entry=$(cd "$XDG_TRASH" && ls | grep -E '^a\.txt_[0-9]+$')
gr_check_trashinfo "$stamped_entry" "$WS/a.txt"
# A name whose .trashinfo alone is left over counts as taken too.
gr_row "orphan trashinfo"           bash_tool "$files; mkdir -p ../.local/share/Trash/info; echo stale > ../.local/share/Trash/info/a.txt.trashinfo" 'rm a.txt' 0 "$(moved a.txt)" left:a.txt
[ "$(cat "$HOME/.local/share/Trash/info/a.txt.trashinfo")" = stale ] || gr_fail "a left-over .trashinfo was overwritten"
[ -n "$(cd "$XDG_TRASH" && ls | grep -E '^a\.txt_[0-9]+$')" ] || gr_fail "a.txt did not land under a stamped name"
# Second collisions: the stamped names are taken for the next half minute (as directories,
# so a move into one would show), so both files need a counter; nothing lands on or in another.
now=$(date +%s)
gr_row "second collision"           bash_tool "mkdir -p ../.local/share/Trash/files; echo old > ../.local/share/Trash/files/a.txt; for s in \$(seq $((now - 2)) $((now + 30))); do mkdir ../.local/share/Trash/files/a.txt_\$s; done; mkdir one two; echo 1 > one/a.txt; echo 2 > two/a.txt" \
                                              'rm one/a.txt two/a.txt' 0 "$(moved a.txt)\n$(moved a.txt)" left:one/a.txt left:two/a.txt
[ "$(cat "$XDG_TRASH/a.txt")" = old ] || gr_fail "the item already in the Trash was overwritten"
for s in $(seq $((now - 2)) $((now + 30))); do
  if [ ! -d "$XDG_TRASH/a.txt_$s" ] || [ -n "$(ls -A "$XDG_TRASH/a.txt_$s")" ]; then
    gr_fail "a.txt_$s in the Trash was replaced or moved into"
  fi
done
counted=$(cd "$XDG_TRASH" && ls | grep -E '^a\.txt_[0-9]+_[0-9]+$' | sort -t_ -k3n)
if [ "$(echo "$counted" | wc -l)" -ne 2 ] || [ "$(cd "$XDG_TRASH" && cat $counted | tr -d '\n')" != 12 ]; then
  gr_fail "want two a.txt_<seconds>_<n> entries holding 1 and 2, Trash holds: $(ls "$XDG_TRASH" | tr '\n' ' ')"
fi
for entry in $counted; do
  gr_check_trashinfo "$entry" "$WS/$( [ "$(cat "$XDG_TRASH/$entry")" = 1 ] && echo one || echo two)/a.txt"
done

# No trash tool at all: nothing is deleted for good; every way in reaches the freedesktop Trash.
gr_trash_mode absent
gr_row "rm without trash tool"      bash_tool "$files" 'rm -rf notes.txt build'                  0 ""                                       trashed:notes.txt trashed:build
gr_row "env -i rm, no trash tool"   bash_tool "$files" 'env -i rm a.txt'                         0 "$(moved a.txt)"                         trashed:a.txt
gr_row "unlink without trash tool"  bash_tool "$files" 'unlink notes.txt'                        0 "$(moved notes.txt)"                     trashed:notes.txt
gr_row "unlink nowhere to go"       bash_tool "$files; $no_trash_dir" 'unlink notes.txt'         1 "quillet: unlink: failed to trash 'notes.txt'" kept:notes.txt
# Two items of one name in the same second: both kept, under two names, each with its record.
gr_row "same name, same second"     bash_tool "mkdir one two; echo 1 > one/a.txt; echo 2 > two/a.txt" 'rm one/a.txt two/a.txt' 0 "$(moved a.txt)\n$(moved a.txt)" left:one/a.txt left:two/a.txt trash:a.txt
gr_check_stamped_once a.txt 1 2
gr_check_trashinfo a.txt "$WS/one/a.txt"
gr_check_trashinfo "$(cd "$XDG_TRASH" && ls | grep -E '^a\.txt_[0-9]+$')" "$WS/two/a.txt"

[ -x /usr/bin/trash ] || gr_fail "the real /usr/bin/trash was changed"
gr_finish
