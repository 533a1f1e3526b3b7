#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only when one is
# missing: one `apt-get update`, then one install. Sourced by run.sh and test.sh.

vrk_packages=(g++ cmake ninja-build pkg-config libcurl4-openssl-dev libre2-dev
              libgtest-dev libgmock-dev libbenchmark-dev)

vrk_install_missing() {
  local missing=() p
  for p in "${vrk_packages[@]}" "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing missing packages: ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
      sudo=(sudo)
    else
      echo "Missing packages (${missing[*]}) and no root rights to install them." >&2
      return 1
    fi
  fi
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q &&
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}
