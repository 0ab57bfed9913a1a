#!/usr/bin/env bash
# Installs what is missing, builds JoyHarbor and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"

if [ -x build/joyharbor ]; then
  exec build/joyharbor "$@"
fi
echo "Built the libraries and tests. The JoyHarbor application itself is not part of this build yet."
