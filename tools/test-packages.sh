# The Debian packages the build and the tests need: sourced by
# tools/run-tests.sh and by .ci/run's setup. A test that needs another tool
# adds its package here, once, with what shows it installed.
#
# Each entry is "package:probe"; the probe is a command on PATH, or a path
# (a glob allowed) that exists once the package is installed.
welk_test_packages=(
  cmake:cmake
  g++:g++
  make:make
  gzip:gzip                                            # the manual pages of the package
  libgtest-dev:/usr/include/gtest/gtest.h
  telnet:/usr/bin/telnet                               # a real Telnet client in the socket tests
  libfaketime:/usr/lib/*/faketime/libfaketime.so.1     # the time limit, on a faked clock
  strace:strace                                        # the kill and I/O-error sweeps of the day change and the upgrade
  chromium:chromium                                    # a real browser reads the bulletins' web page
  zlib1g-dev:/usr/include/zlib.h                       # decoding the browser's screenshot (the test only)
  openssh-server:/usr/sbin/sshd                        # nodes on two machines: the share's SSH server on loopback
  openssh-client:ssh-keygen                            #   its throwaway keys
  sshfs:sshfs                                          #   the share, over FUSE (brings fuse3)
  fuse3:fusermount3                                    #   the share's unmount
)

# Prints the packages of "package:probe" entries whose probe is not found,
# one a line.
welk_missing_packages() {
  local entry package probe
  for entry in "$@"; do
    package=${entry%%:*}
    probe=${entry#*:}
    if [[ "$probe" == /* ]]; then
      compgen -G "$probe" >/dev/null || echo "$package"
    else
      command -v "$probe" >/dev/null || echo "$package"
    fi
  done
}

# Installs the named packages with apt when this is root on a system with
# apt-get; otherwise says which command installs them and fails.
welk_install_packages() {
  [ $# -gt 0 ] || return 0
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    echo "Installing: $*"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq "$@" >/dev/null
  else
    echo "Missing packages: $*"
    echo "Install them as root with:  apt-get install -y $*"
    return 1
  fi
}
