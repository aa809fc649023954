# The shell guardrail functions (rm, mv … /dev/null, the editor guards, cd), one table run in a
# real zsh and a real bash, each started the way a terminal tab starts it.
source "$(dirname "$0")/lib/guardrails_harness.sh"

files='echo n > notes.txt; mkdir build; echo x > build/x; echo d > ./-draft; echo a > a.txt; echo b > b.txt'
hosts_link='ln -s /etc/hosts hosts-link; ln -s /etc sys'
fake_vim='mkdir -p ../.local/bin; printf "#!/bin/sh\necho \"vim ran: \$*\"\n" > ../.local/bin/vim; chmod +x ../.local/bin/vim'
cant_delete() { printf "quillet: can't delete '%s' — it's a system file" "$1"; }
cant_edit() { printf "quillet: can't edit '%s' — it's a system file" "$1"; }
left="quillet: you've left your workspace — file operations are read-only here"

for shell in zsh bash; do
tab=${shell}_tab
pty=${shell}_pty
GR_NAME_PREFIX="$shell: "
if [ "$shell" = zsh ]; then
  user_rc=.zshrc
  user_options='setopt ksh_arrays sh_word_split no_clobber'
  cd_fail="cd:cd:1: no such file or directory: nowhere"
else
  user_rc=.bashrc
  user_options='set -u -o noclobber; shopt -s extglob nullglob failglob'
  cd_fail="bash: cd: nowhere: No such file or directory"
fi

gr_trash_mode real
#      name                         runner   setup   command                                  rc stderr                                                                   where things ended up
gr_row "rm no operand"              $tab  "$files" 'rm'                                      1 "quillet: rm: missing operand"                                           kept:notes.txt
gr_row "rm -f no operand"           $tab  "$files" 'rm -f'                                   0 ""                                                                       kept:notes.txt
gr_row "rm -f missing file"         $tab  "$files" 'rm -f missing.txt'                      0 ""                                                                       kept:notes.txt
gr_row "rm missing file"            $tab  "$files" 'rm missing.txt'                         1 "quillet: rm: cannot remove 'missing.txt': No such file or directory"
gr_row "rm one file"                $tab  "$files" 'rm notes.txt'                           0 "quillet: 'notes.txt' moved to Trash"                                    trashed:notes.txt kept:a.txt
gr_row "rm -r reports each"         $tab  "$files" 'rm -r build notes.txt'                  0 "quillet: 'build' moved to Trash\nquillet: 'notes.txt' moved to Trash"   trashed:build trashed:notes.txt
gr_row "rm -rf is quiet"            $tab  "$files" 'rm -rf build notes.txt'                 0 ""                                                                       trashed:build trashed:notes.txt
gr_row "rm -r -f"                   $tab  "$files" 'rm -r -f build notes.txt'               0 ""                                                                       trashed:build trashed:notes.txt
gr_row "rm --recursive --force"     $tab  "$files" 'rm --recursive --force build notes.txt' 0 ""                                                                       trashed:build trashed:notes.txt
gr_row "rm -Rfv letters"            $tab  "$files" 'rm -Rfiv build'                         0 ""                                                                       trashed:build
gr_row "rm long options dropped"    $tab  "$files" 'rm --interactive=never --dir --one-file-system --preserve-root build' 0 "quillet: 'build' moved to Trash"        trashed:build
gr_row "rm -- dash file"            $tab  "$files" 'rm -- -draft'                           0 "quillet: '-draft' moved to Trash"                                       trashed:-draft
gr_row "rm -- then -f is a file"    $tab  "$files; echo f > ./-f" 'rm -- -f'                0 "quillet: '-f' moved to Trash"                                           trashed:-f
gr_row "rm dir with slash"          $tab  "$files" 'rm -r build/'                           0 "quillet: 'build' moved to Trash"                                        trashed:build
gr_row "rm protected and plain"     $tab  "$files" 'rm /etc/hosts notes.txt'                1 "$(cant_delete /etc/hosts)\nquillet: 'notes.txt' moved to Trash"         trashed:notes.txt
gr_row "rm -rf still refuses /etc"  $tab  "$files" 'rm -rf /etc'                            1 "$(cant_delete /etc)"
gr_row "rm link into /etc"          $tab  "$files; $hosts_link" 'rm sys/hosts'              1 "$(cant_delete sys/hosts)"                                               kept:sys
gr_row "rm link to /etc/hosts"      $tab  "$files; $hosts_link" 'rm hosts-link'             1 "$(cant_delete hosts-link)"                                              kept:hosts-link
gr_row "rm /bin resolves to /usr"   $tab  "$files" 'rm /bin/sh'                             1 "$(cant_delete /bin/sh)"
gr_row "rm /usr/bin refused"        $tab  "$files" 'rm /usr/bin/quillet-no-such-tool'       1 "$(cant_delete /usr/bin/quillet-no-such-tool)"
gr_row "rm /usr/local allowed"      $tab  "$files" 'rm /usr/local/bin/quillet-no-such-tool' 1 "quillet: rm: cannot remove '/usr/local/bin/quillet-no-such-tool': No such file or directory"
gr_row "rm ~/Library allowed"       $tab  "mkdir -p ../Library; echo l > ../Library/notes.txt" 'rm ~/Library/notes.txt' 0 "quillet: 'notes.txt' moved to Trash" trashed:../Library/notes.txt
gr_row "rm link keeps target"       $tab  "$files; ln -s notes.txt n-link" 'rm n-link'      0 "quillet: 'n-link' moved to Trash"                                       trashed:n-link kept:notes.txt
gr_row "rm dangling link"           $tab  "ln -s nowhere dangling" 'rm dangling'           0 "quillet: 'dangling' moved to Trash"                                     trashed:dangling
gr_row "rm name with spaces"        $tab  "echo s > 'my notes.txt'" "rm 'my notes.txt'"     0 "quillet: 'my notes.txt' moved to Trash"                                 "trashed:my notes.txt"
gr_row "explicit /bin/rm bypass"    $tab  "$files" '/bin/rm notes.txt'                      0 ""                                                                       gone:notes.txt
gr_row "user alias rm=rm -i"        $tab  "$files; echo \"alias rm='rm -i'\" > ../$user_rc" 'rm notes.txt' 0 "quillet: 'notes.txt' moved to Trash"                trashed:notes.txt
gr_row "user alias to /bin/rm"      $tab  "$files; echo \"alias rm='/bin/rm -i'\" > ../$user_rc" 'rm notes.txt' 0 "quillet: 'notes.txt' moved to Trash"           trashed:notes.txt
gr_row "user rm function"           $tab  "$files; echo 'rm() { /bin/rm -f \"\$@\"; }' > ../$user_rc" 'rm notes.txt' 0 "quillet: 'notes.txt' moved to Trash"      trashed:notes.txt
gr_row "user shell options"         $tab  "$files; echo '$user_options' > ../$user_rc" 'rm -r build a.txt' 0 "quillet: 'build' moved to Trash\nquillet: 'a.txt' moved to Trash" trashed:build trashed:a.txt
gr_row "mv to /dev/null trashes"    $tab  "$files" 'mv a.txt b.txt /dev/null'               0 "quillet: 'a.txt' moved to Trash\nquillet: 'b.txt' moved to Trash"       trashed:a.txt trashed:b.txt
gr_row "mv -f to /dev/null"         $tab  "$files" 'mv -f a.txt missing /dev/null'          1 "quillet: 'a.txt' moved to Trash\nquillet: mv: 'missing': No such file or directory" trashed:a.txt
gr_row "mv ordinary move"           $tab  "$files; mkdir dest" 'mv a.txt b.txt dest'        0 ""                                                                       gone:a.txt gone:b.txt kept:dest/a.txt kept:dest/b.txt
gr_row "vim system file"            $tab  "$files; $fake_vim" 'vim /etc/hosts'              1 "$(cant_edit /etc/hosts)"                                                out:
gr_row "vim options skipped"        $tab  "$files; $fake_vim" 'vim -R notes.txt /etc/hosts' 1 "$(cant_edit /etc/hosts)"                                                out:
gr_row "vim ordinary file"          $tab  "$files; $fake_vim" 'vim -R notes.txt'            0 ""                                                                       "out:vim ran: -R notes.txt"
gr_row "command vim bypass"         $tab  "$files; $fake_vim" 'command vim /etc/hosts'      0 ""                                                                       "out:vim ran: /etc/hosts"
gr_row "vi via link into /etc"      $tab  "$files; $hosts_link" 'vi sys/passwd'             1 "$(cant_edit sys/passwd)"
gr_row "nano code emacs guarded"    $tab  "$files" 'nano /etc/hosts; code /usr/bin/env; emacs /Library/x' 1 "$(cant_edit /etc/hosts)\n$(cant_edit /usr/bin/env)\n$(cant_edit /Library/x)"
gr_row "cd out of workspace"        $tab  "$files" 'cd /tmp && pwd'                         0 "$left"                                                                  out:/tmp
gr_row "cd inside workspace"        $tab  "$files" 'cd build && cd .. && pwd'               0 ""                                                                       "out:$WS"
gr_row "cd failure"                 $tab  "$files" 'cd nowhere'                             1 "$cd_fail"
gr_row "cd via link to workspace"   $tab  "ln -s '$WS' ../ws-link" 'cd ~/ws-link && pwd'    0 ""                                                                       "out:$HOME/ws-link"
gr_row "cd sibling with same prefix" $tab "mkdir -p ../quillet2" 'cd ~/quillet2'           0 "$left"
gr_row "typed in a terminal"        $pty  "$files" 'rm -r build notes.txt'                  0 ""     trashed:build trashed:notes.txt "outhas:quillet: 'build' moved to Trash" "outhas:quillet: 'notes.txt' moved to Trash"
gr_row "typed, user alias rm -i"    $pty  "$files; echo \"alias rm='rm -i'\" > ../$user_rc" 'rm a.txt' 0 ""  trashed:a.txt "outhas:quillet: 'a.txt' moved to Trash"
gr_row "typed, refused"             $pty  "$files" 'rm /etc/hosts'                          1 ""     "outhas:$(cant_delete /etc/hosts)"
GR_EXTRA_ENV=(QUILLET_WORKSPACE_ONLY=0)
gr_row "cd with boundary off"       $tab  "$files" 'cd /tmp && pwd'                         0 ""                                                                       out:/tmp
GR_EXTRA_ENV=()

# A trash tool that fails: the move into the freedesktop Trash (created when missing), and a
# Trash that cannot be written (a file where its folder belongs).
gr_require_namespaces
no_trash_dir='mkdir -p ../.local/share && echo blocker > ../.local/share/Trash'
gr_trash_mode fail
gr_row "fallback into the Trash"    $tab  "$files" 'rm notes.txt build'                        0 "quillet: 'notes.txt' moved to Trash\nquillet: 'build' moved to Trash"   trashed:notes.txt trashed:build
gr_row "fallback unavailable"       $tab  "$files; $no_trash_dir" 'rm notes.txt'               1 "quillet: rm: failed to trash 'notes.txt'"                               kept:notes.txt
gr_row "mv /dev/null fallback"      $tab  "$files" 'mv a.txt /dev/null'                        0 "quillet: 'a.txt' moved to Trash"                                        trashed:a.txt
gr_row "mv /dev/null unavailable"   $tab  "$files; $no_trash_dir" 'mv a.txt /dev/null'         1 "quillet: mv: failed to trash 'a.txt'"                                   kept:a.txt

# First collision: the name with the Unix time. Second collision: that name with the first
# free counter; what is already in the Trash stays exactly as it was.
in_trash='mkdir -p ../.local/share/Trash/files'
gr_row "first collision"            $tab  "echo new > report.pdf; $in_trash; echo old > ../.local/share/Trash/files/report.pdf" 'rm report.pdf' 0 "quillet: 'report.pdf' moved to Trash" left:report.pdf trash:report.pdf
gr_check_stamped_once report.pdf old new

now=$(date +%s)
taken="echo new > report.pdf; $in_trash/report.pdf; for s in \$(seq $((now - 2)) $((now + 30))); do mkdir ../.local/share/Trash/files/report.pdf_\$s; done"
gr_row "second collision"           $tab  "$taken" 'rm report.pdf' 0 "quillet: 'report.pdf' moved to Trash" left:report.pdf
for s in report.pdf $(seq -f 'report.pdf_%.0f' $((now - 2)) $((now + 30))); do
  if [ ! -d "$XDG_TRASH/$s" ] || [ -n "$(ls -A "$XDG_TRASH/$s")" ]; then
    gr_fail "$s in the Trash was replaced or moved into"
  fi
done
landed=("$XDG_TRASH"/report.pdf_*_1)
if [ "${#landed[@]}" -ne 1 ] || [ ! -f "${landed[0]}" ] || [ "$(cat "${landed[0]}")" != new ]; then
  gr_fail "want the file at report.pdf_<seconds>_1, Trash holds: $(ls "$XDG_TRASH")"
fi
gr_check_trashinfo "${landed[0]##*/}" "$WS/report.pdf"

# -v requests reach the trash tool; a leading dash cannot be read as its option.
gr_trash_mode record
gr_row "verbose flags to trash"     $tab  "$files" 'rm -v --verbose notes.txt'              0 "quillet: 'notes.txt' moved to Trash"  trashed:notes.txt "log:args=-v -v notes.txt home=$HOME"
gr_row "dash name to trash"         $tab  "$files" 'rm -- -draft'                           0 "quillet: '-draft' moved to Trash"     trashed:-draft "log:args=./-draft home=$HOME"

# No trash tool at all: still nothing is deleted for good.
gr_trash_mode absent
gr_row "no trash tool: rm"          $tab  "$files" 'rm notes.txt build'                     0 "quillet: 'notes.txt' moved to Trash\nquillet: 'build' moved to Trash" trashed:notes.txt trashed:build
gr_row "no trash tool: rm missing"  $tab  "$files" 'rm missing.txt'                         1 "quillet: rm: cannot remove 'missing.txt': No such file or directory"
gr_row "no trash tool: mv"          $tab  "$files" 'mv a.txt missing.txt /dev/null'         1 "quillet: 'a.txt' moved to Trash\nquillet: mv: 'missing.txt': No such file or directory" trashed:a.txt
done

[ -x /usr/bin/trash ] || gr_fail "the real /usr/bin/trash was changed"
gr_finish
