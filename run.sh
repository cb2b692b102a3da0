#!/usr/bin/env bash
# Installs what is missing, builds, installs a home and runs the main job.
# Usage: ./run.sh [--headless]   (there is no window yet: every run is headless)
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
"$top/scripts/deps.sh"
export ZV_BUILD=${ZV_BUILD:-$top/build}
"$top/scripts/build.sh"
echo "Built into $ZV_BUILD"

# The demo installation lives in the build tree and never touches the
# user's own home or registry.
home=$ZV_BUILD/home
export ZORVAN_REGISTRY=$ZV_BUILD/registry
dbus_services=$ZV_BUILD/dbus-services

install_home() {
  echo "== Installing the home into $home"
  cmake --install "$ZV_BUILD" --prefix "$home" >/dev/null
}

register_home() {
  echo "== Registering it"
  "$home/zv-setup" --dbus-services "$dbus_services"
}

show_home() {
  echo "== What the home holds"
  (cd "$home" && find . -mindepth 1 -printf '%d\t%y\t%s\t%P\n' | sort -t$'\t' -k4) |
    awk -F'\t' '{
      name = $4; sub(/.*\//, "", name)
      if ($2 == "d") printf "%*s%s/\n", ($1 - 1) * 2, "", name
      else printf "%*s%-*s %10d bytes\n", ($1 - 1) * 2, "", 40 - ($1 - 1) * 2, name, $3
    }'
  echo "== Registry ($ZORVAN_REGISTRY)"
  for hive in "$ZORVAN_REGISTRY"/*.reg; do
    echo "$(basename "$hive" .reg):"
    grep -v '^#' "$hive" | sed 's/^/  /'
  done
  echo "== Bus activation files ($dbus_services)"
  for f in "$dbus_services"/*.service; do
    echo "$(basename "$f"): $(grep '^Exec=' "$f")"
  done
}

# The main job: recognise a folder of badly named and tagged songs through
# the service, the engine and the reference server, on a private bus.
main_job() {
  "$top/scripts/main-job.sh" "$ZV_BUILD" "$home"
}

install_home
register_home
show_home
main_job
