# Shared by run.sh and test.sh: install what is missing, then configure and build a preset.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

install_packages() {
  local missing=()
  while read -r pkg; do
    [[ -z "$pkg" || "$pkg" == \#* ]] && continue
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$pkg")
    fi
  done < "$ROOT/scripts/packages.txt"
  if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    local sudo=""
    [[ $(id -u) -ne 0 ]] && sudo="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -q
    # The server package must not start a system service during install in CI.
    $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
}

build_preset() {
  local preset="$1"
  cmake --preset "$preset" -S "$ROOT"
  cmake --build --preset "$preset" -j "$(nproc)"
}
