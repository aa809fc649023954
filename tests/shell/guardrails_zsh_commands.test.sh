# The zsh guardrail functions (rm, mv … /dev/null, the editor guards, cd) in a real login
# interactive zsh started the way a terminal tab starts it.
source "$(dirname "$0")/lib/guardrails_harness.sh"

files='echo n > notes.txt; mkdir build; echo x > build/x; echo d > ./-draft; echo a > a.txt; echo b > b.txt'
hosts_link='ln -s /etc/hosts hosts-link; ln -s /etc sys'
fake_vim='mkdir -p ../.local/bin; printf "#!/bin/sh\necho \"vim ran: \$*\"\n" > ../.local/bin/vim; chmod +x ../.local/bin/vim'
cant_delete() { printf "quillet: can't delete '%s' — it's a system file" "$1"; }
cant_edit() { printf "quillet: can't edit '%s' — it's a system file" "$1"; }
left="quillet: you've left your workspace — file operations are read-only here"

gr_trash_mode real
#      name                         runner   setup   command                                  rc stderr                                                                   where things ended up
gr_row "rm no operand"              zsh_tab  "$files" 'rm'                                      1 "quillet: rm: missing operand"                                           kept:notes.txt
gr_row "rm -f no operand"           zsh_tab  "$files" 'rm -f'                                   0 ""                                                                       kept:notes.txt
gr_row "rm -f missing file"         zsh_tab  "$files" 'rm -f missing.txt'                      0 ""                                                                       kept:notes.txt
gr_row "rm missing file"            zsh_tab  "$files" 'rm missing.txt'                         1 "quillet: rm: cannot remove 'missing.txt': No such file or directory"
gr_row "rm one file"                zsh_tab  "$files" 'rm notes.txt'                           0 "quillet: 'notes.txt' moved to Trash"                                    trashed:notes.txt kept:a.txt
gr_row "rm -r reports each"         zsh_tab  "$files" 'rm -r build notes.txt'                  0 "quillet: 'build' moved to Trash\nquillet: 'notes.txt' moved to Trash"   trashed:build trashed:notes.txt
gr_row "rm -rf is quiet"            zsh_tab  "$files" 'rm -rf build notes.txt'                 0 ""                                                                       trashed:build trashed:notes.txt
gr_row "rm -r -f"                   zsh_tab  "$files" 'rm -r -f build notes.txt'               0 ""                                                                       trashed:build trashed:notes.txt
gr_row "rm --recursive --force"     zsh_tab  "$files" 'rm --recursive --force build notes.txt' 0 ""                                                                       trashed:build trashed:notes.txt
gr_row "rm -Rfv letters"            zsh_tab  "$files" 'rm -Rfiv build'                         0 ""                                                                       trashed:build
gr_row "rm long options dropped"    zsh_tab  "$files" 'rm --interactive=never --dir --one-file-system --preserve-root build' 0 "quillet: 'build' moved to Trash"        trashed:build
gr_row "rm -- dash file"            zsh_tab  "$files" 'rm -- -draft'                           0 "quillet: '-draft' moved to Trash"                                       trashed:-draft
gr_row "rm -- then -f is a file"    zsh_tab  "$files; echo f > ./-f" 'rm -- -f'                0 "quillet: '-f' moved to Trash"                                           trashed:-f
gr_row "rm dir with slash"          zsh_tab  "$files" 'rm -r build/'                           0 "quillet: 'build' moved to Trash"                                        trashed:build
gr_row "rm protected and plain"     zsh_tab  "$files" 'rm /etc/hosts notes.txt'                1 "$(cant_delete /etc/hosts)\nquillet: 'notes.txt' moved to Trash"         trashed:notes.txt
gr_row "rm -rf still refuses /etc"  zsh_tab  "$files" 'rm -rf /etc'                            1 "$(cant_delete /etc)"
gr_row "rm link into /etc"          zsh_tab  "$files; $hosts_link" 'rm sys/hosts'              1 "$(cant_delete sys/hosts)"                                               kept:sys
gr_row "rm link to /etc/hosts"      zsh_tab  "$files; $hosts_link" 'rm hosts-link'             1 "$(cant_delete hosts-link)"                                              kept:hosts-link
gr_row "rm /bin resolves to /usr"   zsh_tab  "$files" 'rm /bin/sh'                             1 "$(cant_delete /bin/sh)"
gr_row "rm /usr/bin refused"        zsh_tab  "$files" 'rm /usr/bin/quillet-no-such-tool'       1 "$(cant_delete /usr/bin/quillet-no-such-tool)"
gr_row "rm /usr/local allowed"      zsh_tab  "$files" 'rm /usr/local/bin/quillet-no-such-tool' 1 "quillet: rm: cannot remove '/usr/local/bin/quillet-no-such-tool': No such file or directory"
gr_row "rm ~/Library allowed"       zsh_tab  "mkdir -p ../Library; echo l > ../Library/notes.txt" 'rm ~/Library/notes.txt' 0 "quillet: 'notes.txt' moved to Trash" trashed:../Library/notes.txt
gr_row "rm link keeps target"       zsh_tab  "$files; ln -s notes.txt n-link" 'rm n-link'      0 "quillet: 'n-link' moved to Trash"                                       trashed:n-link kept:notes.txt
gr_row "rm dangling link"           zsh_tab  "ln -s nowhere dangling" 'rm dangling'           0 "quillet: 'dangling' moved to Trash"                                     trashed:dangling
gr_row "rm name with spaces"        zsh_tab  "echo s > 'my notes.txt'" "rm 'my notes.txt'"     0 "quillet: 'my notes.txt' moved to Trash"                                 "trashed:my notes.txt"
gr_row "explicit /bin/rm bypass"    zsh_tab  "$files" '/bin/rm notes.txt'                      0 ""                                                                       gone:notes.txt
gr_row "user alias rm=rm -i"        zsh_tab  "$files; echo \"alias rm='rm -i'\" > ../.zshrc" 'rm notes.txt' 0 "quillet: 'notes.txt' moved to Trash"                trashed:notes.txt
gr_row "user alias to /bin/rm"      zsh_tab  "$files; echo \"alias rm='/bin/rm -i'\" > ../.zshrc" 'rm notes.txt' 0 "quillet: 'notes.txt' moved to Trash"           trashed:notes.txt
gr_row "user rm function"           zsh_tab  "$files; echo 'rm() { /bin/rm -f \"\$@\"; }' > ../.zshrc" 'rm notes.txt' 0 "quillet: 'notes.txt' moved to Trash"      trashed:notes.txt
gr_row "user shell options"         zsh_tab  "$files; echo 'setopt ksh_arrays sh_word_split no_clobber' > ../.zshrc" 'rm -r build a.txt' 0 "quillet: 'build' moved to Trash\nquillet: 'a.txt' moved to Trash" trashed:build trashed:a.txt
gr_row "mv to /dev/null trashes"    zsh_tab  "$files" 'mv a.txt b.txt /dev/null'               0 "quillet: 'a.txt' moved to Trash\nquillet: 'b.txt' moved to Trash"       trashed:a.txt trashed:b.txt
gr_row "mv -f to /dev/null"         zsh_tab  "$files" 'mv -f a.txt missing /dev/null'          1 "quillet: 'a.txt' moved to Trash\nquillet: mv: 'missing': No such file or directory" trashed:a.txt
gr_row "mv ordinary move"           zsh_tab  "$files; mkdir dest" 'mv a.txt b.txt dest'        0 ""                                                                       gone:a.txt gone:b.txt kept:dest/a.txt kept:dest/b.txt
gr_row "vim system file"            zsh_tab  "$files; $fake_vim" 'vim /etc/hosts'              1 "$(cant_edit /etc/hosts)"                                                out:
gr_row "vim options skipped"        zsh_tab  "$files; $fake_vim" 'vim -R notes.txt /etc/hosts' 1 "$(cant_edit /etc/hosts)"                                                out:
gr_row "vim ordinary file"          zsh_tab  "$files; $fake_vim" 'vim -R notes.txt'            0 ""                                                                       "out:vim ran: -R notes.txt"
gr_row "command vim bypass"         zsh_tab  "$files; $fake_vim" 'command vim /etc/hosts'      0 ""                                                                       "out:vim ran: /etc/hosts"
gr_row "vi via link into /etc"      zsh_tab  "$files; $hosts_link" 'vi sys/passwd'             1 "$(cant_edit sys/passwd)"
gr_row "nano code emacs guarded"    zsh_tab  "$files" 'nano /etc/hosts; code /usr/bin/env; emacs /Library/x' 1 "$(cant_edit /etc/hosts)\n$(cant_edit /usr/bin/env)\n$(cant_edit /Library/x)"
gr_row "cd out of workspace"        zsh_tab  "$files" 'cd /tmp && pwd'                         0 "$left"                                                                  out:/tmp
gr_row "cd inside workspace"        zsh_tab  "$files" 'cd build && cd .. && pwd'               0 ""                                                                       "out:$WS"
gr_row "cd failure"                 zsh_tab  "$files" 'cd nowhere'                             1 "cd:cd:1: no such file or directory: nowhere"
gr_row "cd via link to workspace"   zsh_tab  "ln -s '$WS' ../ws-link" 'cd ~/ws-link && pwd'    0 ""                                                                       "out:$HOME/ws-link"
gr_row "cd sibling with same prefix" zsh_tab "mkdir -p ../quillet2" 'cd ~/quillet2'           0 "$left"
gr_row "typed in a terminal"        zsh_pty  "$files" 'rm -r build notes.txt'                  0 ""     trashed:build trashed:notes.txt "outhas:quillet: 'build' moved to Trash" "outhas:quillet: 'notes.txt' moved to Trash"
gr_row "typed, user alias rm -i"    zsh_pty  "$files; echo \"alias rm='rm -i'\" > ../.zshrc" 'rm a.txt' 0 ""  trashed:a.txt "outhas:quillet: 'a.txt' moved to Trash"
gr_row "typed, refused"             zsh_pty  "$files" 'rm /etc/hosts'                          1 ""     "outhas:$(cant_delete /etc/hosts)"
GR_EXTRA_ENV=(QUILLET_WORKSPACE_ONLY=0)
gr_row "cd with boundary off"       zsh_tab  "$files" 'cd /tmp && pwd'                         0 ""                                                                       out:/tmp
GR_EXTRA_ENV=()

# The ~/.Trash fallback, with a trash tool that fails.
gr_require_namespaces
gr_trash_mode fail
gr_row "fallback into ~/.Trash"     zsh_tab  "$files; mkdir ../.Trash" 'rm notes.txt build'    0 "quillet: 'notes.txt' moved to Trash\nquillet: 'build' moved to Trash"   trashed:notes.txt trashed:build
gr_row "fallback without ~/.Trash"  zsh_tab  "$files" 'rm notes.txt'                           1 "quillet: rm: failed to trash 'notes.txt'"                               kept:notes.txt
gr_row "mv has no fallback"         zsh_tab  "$files; mkdir ../.Trash" 'mv a.txt /dev/null'    1 "quillet: mv: failed to trash 'a.txt'"                                   kept:a.txt

# First collision: the name with the Unix time. Second collision: that name with the first
# free counter; what is already in the Trash stays exactly as it was.
gr_row "first collision"            zsh_tab  "echo new > report.pdf; mkdir ../.Trash; echo old > ../.Trash/report.pdf" 'rm report.pdf' 0 "quillet: 'report.pdf' moved to Trash" left:report.pdf trash:report.pdf
gr_check_stamped_once report.pdf old new

now=$(date +%s)
taken="echo new > report.pdf; mkdir -p ../.Trash/report.pdf; for s in \$(seq $((now - 2)) $((now + 30))); do mkdir ../.Trash/report.pdf_\$s; done"
gr_row "second collision"           zsh_tab  "$taken" 'rm report.pdf' 0 "quillet: 'report.pdf' moved to Trash" left:report.pdf
for s in report.pdf $(seq -f 'report.pdf_%.0f' $((now - 2)) $((now + 30))); do
  if [ ! -d "$MAC_TRASH/$s" ] || [ -n "$(ls -A "$MAC_TRASH/$s")" ]; then
    gr_fail "$s in the Trash was replaced or moved into"
  fi
done
landed=("$MAC_TRASH"/report.pdf_*_1)
if [ "${#landed[@]}" -ne 1 ] || [ ! -f "${landed[0]}" ] || [ "$(cat "${landed[0]}")" != new ]; then
  gr_fail "want the file at report.pdf_<seconds>_1, Trash holds: $(ls "$MAC_TRASH")"
fi

# -v requests reach the trash tool; a leading dash cannot be read as its option.
gr_trash_mode record
gr_row "verbose flags to trash"     zsh_tab  "$files" 'rm -v --verbose notes.txt'              0 "quillet: 'notes.txt' moved to Trash"  trashed:notes.txt "log:args=-v -v notes.txt home=$HOME"
gr_row "dash name to trash"         zsh_tab  "$files" 'rm -- -draft'                           0 "quillet: '-draft' moved to Trash"     trashed:-draft "log:args=./-draft home=$HOME"

# No trash tool at all: rm and mv fall back to the real commands with one notice.
gr_trash_mode absent
gr_row "no trash tool: real rm"     zsh_tab  "$files; mkdir ../.Trash" 'rm notes.txt'          0 "quillet: /usr/bin/trash not found, using real rm" gone:notes.txt
gr_row "no trash tool: rm error"    zsh_tab  "$files" 'rm missing.txt'                         1 "quillet: /usr/bin/trash not found, using real rm\n/bin/rm: cannot remove 'missing.txt': No such file or directory"
gr_row "no trash tool: real mv"     zsh_tab  "$files" 'mv missing.txt /dev/null'               1 "quillet: /usr/bin/trash not found, using real mv\nmv: cannot stat 'missing.txt': No such file or directory"

[ -x /usr/bin/trash ] || gr_fail "the real /usr/bin/trash was changed"
gr_finish
