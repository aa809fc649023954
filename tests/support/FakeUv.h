// A stand-in for uv on a machine without network access, enough for the managed Python
// environment and the skill set-ups: `python install` puts an interpreter of its own under
// ~/.local/share/uv/python, `python find` reports it once it is there, `venv` builds an
// environment whose python3 imports exactly what `pip install` put into it. Every program
// appends "<tag> <args…>" to the log: "uv …", "uv-python …" (uv's own interpreter) and
// "venv-python …" (the environment's).
#pragma once

#include <filesystem>
#include <string>

#include "FakeTool.h"

namespace quillet::testing {

// Where uv keeps the Python it installs, as uv names it.
inline std::string fakeUvPythonRel() { return ".local/share/uv/python/cpython-3.13.1-linux-x86_64-gnu/bin/python3.13"; }

// Writes the stand-in uv at `path`, its templates beside it in `path`.templates/. `failing` makes
// `uv python install` fail as it does offline.
inline void writeFakeUv(const std::filesystem::path& path, const std::filesystem::path& log, bool failing = false) {
  const std::filesystem::path templates = path.string() + ".templates";
  writeFakeTool(templates / "uv-python", "echo \"uv-python $*\" >> '" + log.string() +
                                             "'\n"
                                             "[ \"$1\" = --version ] && echo 'Python 3.13.1'\n"
                                             "exit 0\n");
  // Imports succeed for exactly the packages installed (as import names: "-" becomes "_").
  writeFakeTool(templates / "venv-python",
                "echo \"venv-python $*\" >> '" + log.string() +
                    "'\n"
                    "here=\"$(dirname \"$0\")\"\n"
                    "case \"$1\" in\n"
                    "  --version) echo 'Python 3.13.1' ;;\n"
                    "  -c) for m in $(printf '%s' \"$2\" | tr ';' '\\n' | sed -n 's/^ *import  *//p'); do\n"
                    "        grep -qx \"$m\" \"$here/../installed\" 2>/dev/null || exit 1\n"
                    "      done ;;\n"
                    "  -m) echo \"$2 $3 $4: done\" ;;\n"
                    "esac\n"
                    "exit 0\n");
  writeFakeTool(path, "echo \"uv $*\" >> '" + log.string() +
                          "'\n"
                          "templates='" + templates.string() +
                          "'\n"
                          "managed=\"$HOME/" + fakeUvPythonRel() +
                          "\"\n"
                          "case \"$1 $2\" in\n"
                          "  '--version ') echo 'uv 0.6.14' ;;\n"
                          "  'python install')\n" +
                          (failing ? "    echo 'error: Failed to download cpython-3.13.1' >&2; exit 1 ;;\n"
                                   : "    mkdir -p \"$(dirname \"$managed\")\" && cp \"$templates/uv-python\" \"$managed\" ;;\n") +
                          "  'python find')\n"
                          "    [ -x \"$managed\" ] && echo \"$managed\" && exit 0\n"
                          "    echo 'error: No interpreter found for Python >=3.13' >&2; exit 2 ;;\n"
                          "  'venv --python')\n"
                          "    if [ \"$3\" = 3.13 ] && [ ! -x \"$managed\" ]; then echo 'error: no Python 3.13' >&2; exit 2; fi\n"
                          "    mkdir -p \"$4/bin\" && cp \"$templates/venv-python\" \"$4/bin/python3\" ;;\n"
                          "  'pip install')\n"
                          "    shift 2; py=\"$2\"; shift 2\n"
                          "    for a in \"$@\"; do case \"$a\" in -*) ;; *) echo \"${a%%==*}\" | tr - _ >> \"$(dirname \"$py\")/../installed\" ;; esac; done ;;\n"
                          "esac\n");
}

}  // namespace quillet::testing
