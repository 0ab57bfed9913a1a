#!/usr/bin/env bash
# Installs what is missing, builds JoyHarbor and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh

# Read-write access to the DualSense's hidraw node for the desktop user: install the
# udev rule when it is missing or outdated. Skipped where there is no udev; a failure
# is reported and the build goes on (the raw DualSense features then stay unavailable).
rule=resources/udev/70-joyharbor-dualsense.rules
target=/etc/udev/rules.d/$(basename "$rule")
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
if command -v udevadm >/dev/null && [ -d /etc/udev/rules.d ] && ! cmp -s "$rule" "$target"; then
  if "${sudo_cmd[@]}" install -m 0644 "$rule" "$target"; then
    "${sudo_cmd[@]}" udevadm control --reload-rules || true
    "${sudo_cmd[@]}" udevadm trigger --subsystem-match=hidraw || true
    echo "Installed the DualSense udev rule."
  else
    echo "Could not install $rule; the raw DualSense features need it."
  fi
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target joyharbor

# A second start hands over to the running one (its window comes to the front) and exits.
exec build/joyharbor "$@"
