#!/usr/bin/env bash
# Installs what is missing, builds and starts the program; makes a demo data folder when none exists.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
if [ ! -d build/data ]; then
    build/tarvix-data demo build/data
fi
exec build/tarvix
