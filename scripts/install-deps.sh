#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing.
set -euo pipefail
packages=(build-essential cmake ninja-build pkg-config qt6-base-dev qt6-base-dev-tools
          qt6-translations-l10n libgl-dev libsqlite3-dev libicu-dev zlib1g-dev fonts-liberation2
          libxcb1-dev xvfb openbox xdotool libxlsxwriter-dev
          cups-daemon cups-client cups-bsd printer-driver-cups-pdf poppler-utils qpdf fonts-urw-base35 fonts-noto-mono
          "$@")
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Устанавливаются пакеты / installing packages: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
