#!/usr/bin/env bash
# Sets up, builds and starts Tarvelin on a scratch copy of the example account file (the import
# rewrites the file it imports, so the shipped example stays as it is).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh default

scratch="$(mktemp -d "${TMPDIR:-/tmp}/tarvelin.XXXXXX")"
cp examples/konten.txt "$scratch/konten.txt"
echo "Beispiel zum Ausprobieren: $scratch/konten.txt (Import wählt diese Datei)"

program="$PWD/build/default/bin/tarvelin"
cd "$scratch"
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    echo "Keine Anzeige gefunden: Tarvelin läuft in einem virtuellen X-Server (Xvfb)." >&2
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$program"
fi
exec "$program"
