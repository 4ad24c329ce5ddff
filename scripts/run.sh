#!/usr/bin/env bash
# Sets up, builds and starts Tarvelin on a scratch copy of the example account file (the import
# rewrites the file it imports, so the shipped example stays as it is). Without a display the
# window runs in Xvfb, and the script says how to look at it and how to stop it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh default

scratch="$(mktemp -d "${TMPDIR:-/tmp}/tarvelin.XXXXXX")"
cp examples/konten.txt "$scratch/konten.txt"
echo "Beispiel zum Ausprobieren: $scratch/konten.txt (Import wählt diese Datei)"

program="$PWD/build/default/bin/tarvelin"
cd "$scratch"
if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
    exec "$program"
fi

# No display: the window runs in a virtual X server of its own (Xvfb), which only a client
# holding its cookie may reach (the window shows passwords). The server picks a free display
# and names it on descriptor 3 once it accepts clients.
auth="$scratch/Xauthority"
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
touch "$auth"
chmod 600 "$auth"
xauth -q -f "$auth" add :0 . "$cookie"
Xvfb -displayfd 3 -auth "$auth" -nolisten tcp -screen 0 1280x1024x24 3>"$scratch/display" \
    2>"$scratch/xvfb.log" &
xvfb=$!
display=
for _ in $(seq 100); do
    display=$(cat "$scratch/display")
    [[ -n "$display" ]] && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.1
done
if [[ -z "$display" ]]; then
    echo "Der virtuelle X-Server startet nicht (siehe $scratch/xvfb.log)." >&2
    kill "$xvfb" 2>/dev/null || true
    exit 1
fi
display=":$display"
xauth -q -f "$auth" add "$display" . "$cookie"
DISPLAY="$display" XAUTHORITY="$auth" "$program" &
window=$!
trap 'kill "$window" "$xvfb" 2>/dev/null || true' EXIT
trap 'exit 130' INT TERM
cat >&2 <<EOF
Keine Anzeige gefunden: Tarvelin läuft unsichtbar im virtuellen X-Server Xvfb auf $display.
Ansehen als Bildschirmfoto (Debian-Pakete x11-apps und netpbm):
    XAUTHORITY=$auth xwd -display $display -root -silent | xwdtopnm | pnmtopng >fenster.png
oder bedienen über VNC (Debian-Paket x11vnc, dann ein VNC-Betrachter auf localhost:5900):
    x11vnc -display $display -auth $auth -localhost -forever
Beenden: Strg+C hier oder kill $$ (beendet Tarvelin und den X-Server).
EOF
wait "$window"
