#!/usr/bin/env bash
# Installs the Debian packages of the named groups of scripts/packages.txt
# (every group when none is named) that are not installed yet. Needs root
# only when something is missing.
#
#   scripts/install_packages.sh [GROUP...]
set -euo pipefail
list="$(dirname "$0")/packages.txt"

declare -A wanted=()
for g in "$@"; do wanted[$g]=1; done
known=()

missing=()            # installed with recommends
missing_bare=()       # groups marked *: without
while read -r group packages; do
  case $group in ''|'#'*) continue ;; esac
  name=${group%\*}
  known+=("$name")
  if [ $# -gt 0 ] && [ -z "${wanted[$name]:-}" ]; then continue; fi
  for p in $packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' && continue
    if [ "$name" != "$group" ]; then missing_bare+=("$p"); else missing+=("$p"); fi
  done
done <"$list"

for g in "$@"; do
  if ! printf '%s\n' "${known[@]}" | grep -qx -- "$g"; then
    echo "$0: no group $g in $list" >&2
    exit 2
  fi
done

all=("${missing[@]}" "${missing_bare[@]}")
[ ${#all[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "missing Debian packages: ${all[*]} (run as root to install them)" >&2
  exit 1
fi
if printf '%s\n' "${all[@]}" | grep -q ':i386$'; then
  dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
fi
apt-get update
export DEBIAN_FRONTEND=noninteractive
if [ ${#missing[@]} -gt 0 ]; then apt-get install -y "${missing[@]}"; fi
if [ ${#missing_bare[@]} -gt 0 ]; then apt-get install -y --no-install-recommends "${missing_bare[@]}"; fi
