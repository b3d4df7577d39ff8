# Shared set-up of the play and test commands, sourced by them: installs the Debian
# packages that are missing, then makes the virtual environment .venv from Debian's
# Python (with its system packages: NumPy and pytest come from apt).
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
PY=/usr/bin/python3
VENV_PY="$ROOT/.venv/bin/python"
PACKAGES=(python3 python3-dev python3-venv python3-pip python3-numpy python3-pytest python3-mesonpy
          meson ninja-build pkg-config g++ libgtest-dev libbenchmark-dev git)

install_packages() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  echo "Installing Debian packages: ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
}

make_venv() {
  [ -x "$VENV_PY" ] || "$PY" -m venv --system-site-packages "$ROOT/.venv"
}

# True when DIR holds a complete Meson build of this checkout made by the installed
# Meson, which `meson setup --reconfigure` can bring up to date. An empty folder, a
# failed or interrupted set-up, a build of another checkout or of another Meson is not.
valid_build_dir() {
  "$PY" - "$1" "$ROOT" <<'EOF'
import json, os, sys
from mesonbuild import coredata
build, root = sys.argv[1], sys.argv[2]
try:
    with open(os.path.join(build, "meson-info", "meson-info.json")) as f:
        info = json.load(f)
    ok = (not info.get("error")
          and info["meson_version"]["full"] == coredata.version
          and os.path.realpath(info["directories"]["source"]) == os.path.realpath(root)
          and os.path.isfile(os.path.join(build, "build.ninja"))
          and os.path.isfile(os.path.join(build, "meson-private", "coredata.dat")))
except (OSError, ValueError, KeyError, TypeError):
    ok = False
sys.exit(0 if ok else 1)
EOF
}

# meson setup DIR with the given options: a valid build folder is reconfigured (so it
# always has these options), anything else is replaced by a fresh one.
configure() {  # configure DIR [meson options...]
  local dir=$1; shift
  if valid_build_dir "$dir"; then
    meson setup --reconfigure "$dir" "$@" >/dev/null
  else
    rm -rf "$dir"
    meson setup "$dir" "$@" >/dev/null
  fi
}

PIP_BUILD=build/pip
NATIVE_FILE="$ROOT/.mesonpy-native-file.ini"   # written by meson-python, ignored by git
PIP_STAMP="$ROOT/.venv/brenik-installed.stamp"  # the sources were installed as of this file's time

# Builds and installs the module into .venv the way users do (pip install .), reusing
# one build folder so that a rebuild is incremental.
#
# Debian's meson-python 0.12 creates the build folder without its parent, and passes
# --reconfigure whenever the native file it writes into the source folder already
# names this interpreter, even when the folder holds no configured build; it then
# stops instead of configuring afresh. So the parent is made here, and a folder that is
# not a valid build (absent, empty, stale) is removed together with the native file,
# which makes meson-python configure from scratch.
pip_install() {
  cd "$ROOT"
  local native
  native=$(printf "\n[binaries]\npython = '%s'\n" "$VENV_PY")
  if ! valid_build_dir "$PIP_BUILD" || [ "$(cat "$NATIVE_FILE" 2>/dev/null; echo x)" != "${native}"$'\n'x ]; then
    rm -rf "$PIP_BUILD" "$NATIVE_FILE"
  fi
  mkdir -p "$(dirname "$PIP_BUILD")"
  local started=$SECONDS
  echo "Building the module and installing it into .venv (pip install .; the first build takes a minute or so)"
  rm -f "$PIP_STAMP"
  touch "$PIP_STAMP.new"
  "$VENV_PY" -m pip install -q --no-build-isolation --no-deps --config-settings=builddir="$PIP_BUILD" .
  mv "$PIP_STAMP.new" "$PIP_STAMP"
  echo "Installed in $((SECONDS - started)) s"
}

# pip_install, unless the installed module is newer than every file it is built from.
pip_install_if_changed() {
  if [ -f "$PIP_STAMP" ] &&
     [ -z "$(cd "$ROOT" && find core py meson.build meson_options.txt pyproject.toml -newer "$PIP_STAMP" -print -quit)" ]; then
    return
  fi
  pip_install
}

install_packages
make_venv
