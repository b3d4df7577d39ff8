# Shared set-up of the play and test commands, sourced by them: installs the Debian
# packages that are missing, then makes the virtual environment .venv from Debian's
# Python (with its system packages: NumPy and pytest come from apt).
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
PY=/usr/bin/python3
PACKAGES=(python3 python3-dev python3-venv python3-pip python3-numpy python3-pytest python3-mesonpy
          meson ninja-build pkg-config g++ libgtest-dev libbenchmark-dev)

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
  [ -x "$ROOT/.venv/bin/python" ] || "$PY" -m venv --system-site-packages "$ROOT/.venv"
}

# Builds and installs the module into .venv the way users do (pip install .), reusing
# one build directory so that a rebuild is incremental.
pip_install() {
  (cd "$ROOT" && "$ROOT/.venv/bin/python" -m pip install -q --no-build-isolation --no-deps \
     --config-settings=builddir=build/pip .)
}

install_packages
make_venv
