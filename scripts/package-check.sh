#!/usr/bin/env bash
# Builds the Debian package, holds it to Debian's conventions (lintian, with
# its informational and pedantic tags too; AppStream's validator on the
# metadata), and proves it on a clean Debian 12: a minimal bookworm made with
# debootstrap (kept in build-chroot/ for the next run), where apt installs the
# package with its dependencies, the desktop entry, icon, manual page,
# copyright file and metadata are checked, and the program is started from the
# entry's Exec line.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
for package in debootstrap desktop-file-utils lintian man-db appstream; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$package"
done
desktop-file-validate packaging/project2.desktop
# --no-net: the homepage and screenshot addresses are not fetched, so the
# check depends on nothing beyond this machine and its package source.
appstreamcli validate --no-net --pedantic packaging/*.metainfo.xml

cmake -S . -B build -DPROJECT2_BUILD_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)"
(cd build && rm -f project2_*.deb && cpack -G DEB >/dev/null)
deb=$(ls build/project2_*.deb)

lintian --pedantic --info --fail-on error,warning,info,pedantic "$deb"
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
# The tree as installed: the metadata's desktop-id must name a shipped entry.
appstreamcli validate-tree --no-net --pedantic "$unpacked"
rm -rf "$unpacked"

# The tree comes from the Debian source this machine's apt is set up with;
# where apt names none for bookworm, debootstrap uses its own default.
mirror=$(apt-get indextargets --format '$(ORIGIN) $(CODENAME) $(COMPONENT) $(IDENTIFIER) $(REPO_URI)' |
  awk '!found && $1 == "Debian" && $2 == "bookworm" && $3 == "main" && $4 == "Packages" { print $5; found = 1 }')
root=build-chroot
[ -x "$root/usr/bin/apt-get" ] || debootstrap --variant=minbase bookworm "$root" ${mirror:+"$mirror"}
cp "$deb" "$root/tmp/project2.deb"
mountpoint -q "$root/proc" || mount --bind /proc "$root/proc"
trap 'umount "$root/proc" 2>/dev/null || true' EXIT
chroot "$root" bash -euc '
  apt-get update -qq
  apt-get remove -y -qq project2 >/dev/null 2>&1 || true
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq /tmp/project2.deb >/dev/null
  test -f /usr/share/applications/project2.desktop
  for size in 16 32 48 256; do test -f /usr/share/icons/hicolor/${size}x${size}/apps/project2.png; done
  for file in /usr/share/man/man1/Project2.1.gz /usr/share/doc/project2/copyright \
      /usr/share/doc/project2/changelog.gz /usr/share/metainfo/org.example.project2.metainfo.xml; do
    test -f "$file"
  done
  exec_line=$(sed -n "s/^Exec=//p" /usr/share/applications/project2.desktop)
  command -v "$exec_line" >/dev/null
  # Started as the menu would start it; still running after 3 s means it came up.
  set +e
  QT_QPA_PLATFORM=offscreen timeout 3 "$exec_line"
  status=$?
  set -e
  [ "$status" -eq 124 ] || { echo "the program ended early with status $status" >&2; exit 1; }
  echo "installed, entry, icon, manual page, copyright and metadata in place, and $exec_line starts"
'
