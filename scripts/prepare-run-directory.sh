#!/usr/bin/env bash
# Lays out a working directory for the recorder: the demo configuration, the snapshot server's
# pages, the pictures, sounds and help pages the windows load, and every directory the program
# uses. An existing directory keeps its recordings and log; its configuration is replaced.
#   scripts/prepare-run-directory.sh DIR
set -euo pipefail
if [ $# -ne 1 ] || [ -z "$1" ]; then
  echo "usage: $0 DIR" >&2
  exit 2
fi
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
run_dir="$1"

mkdir -p "$run_dir"
cp "$source_dir/resources/demo/settings.mrd" "$source_dir/resources/demo/mirdal.drv" "$run_dir/"
for copied in html help; do
  rm -rf "${run_dir:?}/$copied"
  cp -r "$source_dir/resources/$copied" "$run_dir/$copied"
done
mkdir -p "$run_dir/resources"
for copied in images icons buttons sounds; do
  rm -rf "${run_dir:?}/resources/$copied"
  cp -r "$source_dir/resources/$copied" "$run_dir/resources/$copied"
done
mkdir -p "$run_dir/languages" "$run_dir/Gallery" "$run_dir/Layouts" "$run_dir/drives/d/capture"
if [ -d "$source_dir/resources/languages" ]; then
  cp -r "$source_dir/resources/languages/." "$run_dir/languages/"
fi
chmod 700 "$run_dir"
