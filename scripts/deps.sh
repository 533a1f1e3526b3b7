#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only when one is
# missing: one `apt-get update`, then one install. Sourced by run.sh and test.sh.

vrk_packages=(g++ cmake ninja-build pkg-config libcurl4-openssl-dev libssl-dev libre2-dev libxxhash-dev
              libgtest-dev libgmock-dev libbenchmark-dev nodejs npm
              libsystemd-dev libx11-dev libxext-dev xvfb dbus)
# Only scripts/fuzz.sh needs these (the libFuzzer engine comes with clang).
vrk_fuzz_packages=(clang)

# A package counts as present when it is installed or when an installed
# package provides it (a nodejs build that bundles npm conflicts with npm).
vrk_install_missing() {
  local missing=() p provided
  provided=" $(dpkg-query -W -f='${Status}|${Provides}\n' 2>/dev/null |
               sed -n 's/^install ok installed|//p' | tr ',' '\n' |
               sed 's/ *(.*//; s/^ *//' | tr '\n' ' ') "
  for p in "${vrk_packages[@]}" "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' &&
       [[ "$provided" != *" $p "* ]]; then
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

# The SDK interop test's node packages, from its committed lock file; again
# only when the lock file is newer than what is installed.
vrk_install_interop_packages() {
  (cd "$(dirname "${BASH_SOURCE[0]}")/../tests/interop" &&
     { [ node_modules/.package-lock.json -nt package-lock.json ] || npm ci --no-audit --no-fund; })
}
