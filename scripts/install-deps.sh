#!/usr/bin/env bash
# Installs every Debian package the build, tests and benchmarks need. Idempotent: when everything is
# present and current it does nothing; `apt-get update` runs only when something is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config mold clang clang-format libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev libgl-dev libqt6dbus6
  qt6-declarative-dev qt6-declarative-dev-tools
  qml6-module-qtqml qml6-module-qtqml-models qml6-module-qtqml-workerscript qml6-module-qtquick
  qml6-module-qtquick-templates qml6-module-qtquick-window qml6-module-qtquick-layouts
  fonts-material-design-icons-iconfont
  libsimdjson-dev rapidjson-dev libexpat1-dev zlib1g-dev libsqlite3-dev
  qtkeychain-qt6-dev libmpv-dev mpv libgl1-mesa-dri locales qt6-image-formats-plugins
  libqt6svg6
  libgtest-dev libgmock-dev googletest libbenchmark-dev libcpp-httplib-dev libssl-dev
  xvfb xauth dbus dbus-bin dbus-x11 gnome-keyring libsecret-tools
  libxcb1-dev openbox xdotool x11-utils
  ffmpeg python3
)
# The serif of the desktop headings where Georgia and Times New Roman are missing.
packages+=(fonts-dejavu-extra)
# The peer benchmarks need node; some images ship it outside Debian's packaging, with npm bundled.
command -v node >/dev/null 2>&1 || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

# Packages whose current update changes what the tests see (expat's parse deferral): a machine
# behind its package lists takes the update, as a fresh install would.
current=(libexpat1 libexpat1-dev)
for p in "${current[@]}"; do
  installed=$(dpkg-query -W -f='${Version}' "$p" 2>/dev/null || true)
  candidate=$(apt-cache policy "$p" 2>/dev/null | sed -n 's/^  Candidate: //p')
  if [ -n "$installed" ] && [ -n "$candidate" ] && [ "$candidate" != "(none)" ] && [ "$installed" != "$candidate" ]; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
# As root (a fresh Debian has no sudo) the packages are installed directly, otherwise through sudo.
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "install-deps: run this as root, or install sudo, to install: ${missing[*]}" >&2
    exit 1
  fi
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
