# Shared set-up for the pre-execution hook tests (sourced by tests/shell/*hook*.test.sh): a
# temporary HOME with the guardrail tree as installed (the source files and what the build made
# from the rulebook), the hook program in it, and the workspace folder named.

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
unset XDG_DATA_HOME QUILLET_SESSION QUILLET_WORKSPACE QUILLET_WORKSPACE_ONLY

export HOME="$tmp/home"
GR="$HOME/.config/quillet/guardrails"
mkdir -p "$GR"
cp -R "${QUILLET_SOURCE_DIR:?}/guardrails/." "$GR/"
cp -R "${QUILLET_BUILD_DIR:?}/guardrails-generated/." "$GR/"
HOOK="$GR/hooks/pre-tool-use"
WS="$HOME/quillet"
