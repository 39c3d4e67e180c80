# Shared by scripts/run and scripts/test: install what is missing, then configure and build.
# Sourced, not run.

CADENZIO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
CADENZIO_BUILD=${CADENZIO_BUILD:-$CADENZIO_ROOT/build}

CADENZIO_PACKAGES=(
  cmake ninja-build pkg-config g++ ccache
  qt6-base-dev qt6-declarative-dev libqt6opengl6-dev libqt6openglwidgets6 libqt6quickwidgets6
  qt6-qpa-plugins qml6-module-qtquick qml6-module-qtquick-window qml6-module-qtqml
  qml6-module-qtqml-models qml6-module-qtqml-workerscript qml6-module-qtquick-layouts
  qml6-module-qtquick-controls qml6-module-qtquick-templates
  libgl-dev libgl1-mesa-dri libglx-mesa0 fonts-dejavu-core xvfb xauth
  jackd2 libjack-jackd2-dev liblo-tools liboscpack-dev
  libsoundtouch-dev libmp3lame-dev librapidxml-dev libmpg123-dev libbenchmark-dev sox
  libx11-dev
  dbus-daemon
)

# Installs the Debian packages that are not installed yet (needs root when any are missing).
install_missing_packages() {
  local missing=()
  local pkg
  for pkg in "${CADENZIO_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  # jackd2 asks about real-time priority; the answer does not matter for us.
  echo 'jackd2 jackd/tweak_rt_limits boolean false' | "${sudo[@]}" debconf-set-selections
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# Configures (once) and builds everything with all cores, through ccache.
build_all() {
  local type=${1:-RelWithDebInfo}
  if [ ! -f "$CADENZIO_BUILD/build.ninja" ]; then
    cmake -S "$CADENZIO_ROOT" -B "$CADENZIO_BUILD" -G Ninja \
      -DCMAKE_BUILD_TYPE="$type" \
      -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
  fi
  cmake --build "$CADENZIO_BUILD" --parallel "$(nproc)"
}
