# Shared by scripts/run, scripts/test and scripts/test-sanitizers: install what is missing,
# configure and build, and run tests in their environment. Sourced, not run.

CADENZIO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
CADENZIO_BUILD=${CADENZIO_BUILD:-$CADENZIO_ROOT/build}
# The program a user starts (scripts/run) has a build of its own, optimised as the
# benchmarks are measured (Release, -O3), with debug information for a crash's backtrace;
# the tests' build stays RelWithDebInfo, quicker to compile.
CADENZIO_PROGRAM_BUILD=${CADENZIO_PROGRAM_BUILD:-$CADENZIO_ROOT/build-release}
CADENZIO_PROGRAM_FLAGS="-O3 -DNDEBUG -g"
# Parallel build and test jobs: every core unless the machine is shared.
CADENZIO_JOBS=${CADENZIO_JOBS:-$(nproc)}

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
  dbus-daemon python3-minimal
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

# Configures a build folder once, through ccache: configure_build [folder [build type
# [cmake options...]]], by default $CADENZIO_BUILD as RelWithDebInfo.
configure_build() {
  local folder=${1:-$CADENZIO_BUILD}
  local type=${2:-RelWithDebInfo}
  if [ ! -f "$folder/build.ninja" ]; then
    cmake -S "$CADENZIO_ROOT" -B "$folder" -G Ninja \
      -DCMAKE_BUILD_TYPE="$type" \
      -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache "${@:3}"
  fi
}

# Configures (once) and builds everything, the tests and benchmarks included: build_all
# [folder [build type [cmake options...]]], as configure_build.
build_all() {
  configure_build "$@"
  cmake --build "${1:-$CADENZIO_BUILD}" --parallel "$CADENZIO_JOBS"
}

# Configures (once) the optimised build of the program in $CADENZIO_PROGRAM_BUILD:
# configure_program_build [cmake options...]. Its benchmarks are built on request there
# (cmake --build build-release --target bench_loopstages).
configure_program_build() {
  configure_build "$CADENZIO_PROGRAM_BUILD" Release "-DCMAKE_CXX_FLAGS_RELEASE=$CADENZIO_PROGRAM_FLAGS" "$@"
}

# Configures (once) and builds the program only, in $CADENZIO_PROGRAM_BUILD: its target
# and what it needs, none of the tests and benchmarks.
build_program() {
  configure_program_build
  cmake --build "$CADENZIO_PROGRAM_BUILD" --parallel "$CADENZIO_JOBS" --target cadenzio
}

# Gives the tests of this shell a private home and runtime folder and numbers written with
# a dot, and starts a JACK dummy server for the tests labelled "jack" when the build in
# folder $1 has any. An EXIT trap stops the server and removes the folders.
enter_test_environment() {
  CADENZIO_SANDBOX=$(mktemp -d)
  CADENZIO_JACK_PID=
  export JACK_DEFAULT_SERVER=cadenzio-test-$$
  trap leave_test_environment EXIT

  export HOME=$CADENZIO_SANDBOX/home
  export XDG_RUNTIME_DIR=$CADENZIO_SANDBOX/runtime
  mkdir -p "$HOME"
  mkdir -m 0700 "$XDG_RUNTIME_DIR"
  export LC_NUMERIC=C
  export JACK_NO_AUDIO_RESERVATION=1

  if (cd "$1" && ctest -N -L jack | grep -q 'Total Tests: [1-9]'); then
    reclaim_jack_server_slots
    rm -f /dev/shm/jack_"$JACK_DEFAULT_SERVER"*
    # Synchronous (-S): each cycle waits for every client to finish, so on a busy machine
    # cycles come late but a client that ran late loses nothing another wrote for it.
    jackd -n "$JACK_DEFAULT_SERVER" -S --no-realtime -d dummy -r 48000 -p 256 \
      >"$CADENZIO_SANDBOX/jackd.log" 2>&1 &
    CADENZIO_JACK_PID=$!
    # A busy machine starts it slowly: as long as the tests wait for it (tests/jackserver.h).
    if ! timeout 60 bash -c 'until jack_lsp >/dev/null 2>&1; do sleep 0.05; done'; then
      echo "The JACK dummy server did not start:"; cat "$CADENZIO_SANDBOX/jackd.log"; exit 1
    fi
  fi
}

# JACK keeps at most eight servers in its shared registry and frees a slot only when a
# server of the same name starts again or ends cleanly, so every killed server of another
# name (a test run stopped mid-way, a tried-out server) holds its slot for good and, once
# eight are held, no new server starts ("Too many servers already active"). This frees the
# slots whose server process no longer exists.
reclaim_jack_server_slots() {
  python3 - <<'PYTHON' || true
import os, struct
path = "/dev/shm/jack-shm-registry"
max_servers = 8
try:
    registry = open(path, "r+b")
except OSError:
    raise SystemExit(0)
with registry:
    header = registry.read(24)
    if len(header) < 24 or header[:4] != b"KCAJ":
        raise SystemExit(0)
    header_length = struct.unpack_from("<i", header, 16)[0]
    slot_length = (header_length - 24) // max_servers
    for slot in range(max_servers):
        offset = 24 + slot * slot_length
        registry.seek(offset)
        pid = struct.unpack("<i", registry.read(4))[0]
        if pid <= 0:
            continue
        try:
            os.kill(pid, 0)
        except ProcessLookupError:
            registry.seek(offset)
            registry.write(bytes(slot_length))
        except PermissionError:
            pass
PYTHON
}

leave_test_environment() {
  if [ -n "$CADENZIO_JACK_PID" ]; then
    kill "$CADENZIO_JACK_PID" 2>/dev/null || true
    wait "$CADENZIO_JACK_PID" 2>/dev/null || true
  fi
  rm -rf "$CADENZIO_SANDBOX" /dev/shm/jack_"$JACK_DEFAULT_SERVER"* 2>/dev/null || true
}

# Runs every test of the build in folder $1, each on a virtual X display of its own;
# further arguments go to ctest. Returns ctest's status.
run_tests() {
  (cd "$1" && ctest --output-on-failure --parallel "$CADENZIO_JOBS" "${@:2}")
}
