// Where the application's own Python environment lives: ~/quillet/venv. Its bin folder is the
// first folder of every command path the application hands out.
#pragma once

#include <string>

namespace quillet::python {

// ~/quillet/venv, or "" when the home directory is unknown.
std::string VenvDir();
// VenvDir()/bin/python3, or "" when the home directory is unknown.
std::string PythonPath();

}  // namespace quillet::python
