# Shared by run.sh and test.sh: the Debian packages the build needs, installed when missing.
PACKAGES="cmake g++ pkg-config make
 qtbase5-dev libqt5serialport5-dev qtscript5-dev qtdeclarative5-dev
 qml-module-qtquick2 qtmultimedia5-dev libqt5multimedia5-plugins gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
 libqt5opengl5-dev libqcustomplot-dev
 libhidapi-dev libsdl2-dev libbenchmark-dev xvfb xauth libgl1-mesa-dri"

install_packages() {
    local missing=()
    for p in $PACKAGES; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"
}

build() {
    local dir=$1; shift
    cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
    cmake --build "$dir" -j"$(nproc)"
}
