# Sourced by the scripts that install Debian packages. apt_get ARGS... runs apt-get (through sudo
# when not root) and, while another install holds the package manager's locks, waits and tries
# again instead of failing: up to KESTRUNE_APT_LOCK_WAIT seconds in all (default 900), saying so
# on stderr. Any other failure is returned at once.
apt_get() {
  local limit=${KESTRUNE_APT_LOCK_WAIT:-900} start=$SECONDS status output sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  output=$(mktemp)
  while true; do
    status=0
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get "$@" >"$output" 2>&1 || status=$?
    if [ "$status" -eq 0 ] ||
       ! grep -q -e 'Could not get lock' -e 'Unable to acquire the dpkg frontend lock' \
         -e 'Unable to lock' "$output"; then
      cat "$output" >&2
      rm -f "$output"
      return "$status"
    fi
    if (( SECONDS - start >= limit )); then
      cat "$output" >&2
      echo "apt: the package manager is still locked by another install after $limit s;" \
        "giving up (KESTRUNE_APT_LOCK_WAIT sets the wait)" >&2
      rm -f "$output"
      return "$status"
    fi
    # Once a minute is enough to say who holds it.
    if (( (SECONDS - start) % 60 < 5 )); then
      echo "apt: another install holds the package manager's lock" \
        "($(grep -o -m 1 'held by process.*' "$output" || echo 'a lock file'));" \
        "waiting for it ($((SECONDS - start)) of at most $limit s)" >&2
    fi
    sleep 5
  done
}
