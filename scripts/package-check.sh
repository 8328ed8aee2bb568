#!/usr/bin/env bash
# Builds the Debian package and proves it on a clean Debian 12: a minimal
# bookworm made with debootstrap (kept in build-chroot/ for the next run),
# where apt installs the package with its dependencies, the desktop entry and
# icon are checked, and the program is started from the entry's Exec line.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
for package in debootstrap desktop-file-utils; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$package"
done
desktop-file-validate packaging/project2.desktop

cmake -S . -B build -DPROJECT2_BUILD_TESTS=OFF >/dev/null
cmake --build build --target Project2 -j"$(nproc)"
(cd build && rm -f project2_*.deb && cpack -G DEB >/dev/null)
deb=$(ls build/project2_*.deb)

root=build-chroot
[ -x "$root/usr/bin/apt-get" ] || debootstrap --variant=minbase bookworm "$root" http://deb.debian.org/debian
cp "$deb" "$root/tmp/project2.deb"
mountpoint -q "$root/proc" || mount --bind /proc "$root/proc"
trap 'umount "$root/proc" 2>/dev/null || true' EXIT
chroot "$root" bash -euc '
  apt-get update -qq
  apt-get remove -y -qq project2 >/dev/null 2>&1 || true
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq /tmp/project2.deb >/dev/null
  test -f /usr/share/applications/project2.desktop
  for size in 16 32 48 256; do test -f /usr/share/icons/hicolor/${size}x${size}/apps/project2.png; done
  exec_line=$(sed -n "s/^Exec=//p" /usr/share/applications/project2.desktop)
  command -v "$exec_line" >/dev/null
  # Started as the menu would start it; still running after 3 s means it came up.
  set +e
  QT_QPA_PLATFORM=offscreen timeout 3 "$exec_line"
  status=$?
  set -e
  [ "$status" -eq 124 ] || { echo "the program ended early with status $status" >&2; exit 1; }
  echo "installed, entry and icon in place, and $exec_line starts"
'
