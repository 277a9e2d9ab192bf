# Sourced by the build scripts. Sets compiler_launcher to the CMake arguments that route compiles
# through ccache, keeping its results in a cache folder outside the checkout
# (KESTRUNE_CCACHE_DIR, default /var/cache/kestrune-ccache) when ccache is there and the folder
# can be made and written; otherwise to arguments that turn a launcher off again. Nothing depends
# on the cache: it only saves compiles whose inputs are the same. KESTRUNE_CCACHE=0 leaves it out.
compiler_launcher=(-DCMAKE_C_COMPILER_LAUNCHER= -DCMAKE_CXX_COMPILER_LAUNCHER=)
if [ "${KESTRUNE_CCACHE:-1}" = 1 ] && command -v ccache >/dev/null; then
  export CCACHE_DIR=${KESTRUNE_CCACHE_DIR:-/var/cache/kestrune-ccache}
  if mkdir -p "$CCACHE_DIR" 2>/dev/null && [ -w "$CCACHE_DIR" ]; then
    # Paths below the checkout are hashed relative to it, so a fresh clone elsewhere hits too.
    export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(pwd)} CCACHE_NOHASHDIR=true
    export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-6G}
    compiler_launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
fi
