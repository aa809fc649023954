# quillet: the protected-location test of the zsh and bash guardrail libraries, sourced by both.
# Succeeds when the path is a protected system location. Symbolic links are followed, so a
# link into /etc counts as /etc.
function __quillet_is_system_path {
  [[ -n "${ZSH_VERSION-}" ]] && emulate -L zsh
  local p="$1" resolved
  [[ "$p" == /* ]] || p="$PWD/$p"
  resolved="$(command realpath -- "$p" 2>/dev/null)" || resolved=""
  [[ -n "$resolved" ]] || resolved="$p"
  case "$resolved" in
    /etc|/etc/*|/private/etc|/private/etc/*) return 0 ;;
    /System|/System/*) return 0 ;;
    /Library|/Library/*) return 0 ;;
    /bin|/bin/*) return 0 ;;
    /sbin|/sbin/*) return 0 ;;
    # Linux keeps its boot files and system libraries here (no such folders on macOS).
    /boot|/boot/*|/lib*) return 0 ;;
    /usr/local|/usr/local/*) return 1 ;;
    /usr|/usr/*) return 0 ;;
  esac
  return 1
}
