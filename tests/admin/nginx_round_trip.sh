#!/usr/bin/env bash
# The signed road end to end with a real web server: vandel-admin publishes into a folder
# that Debian's nginx serves over loopback HTTPS (throwaway certificate); a keyed vandel-cli
# installs the client and applies the patches; the client folder then equals the last tree.
#   nginx_round_trip.sh VANDEL_ADMIN VANDEL_CLI
set -euo pipefail
admin=$1
cli=$2

work=$(mktemp -d /tmp/vandel-nginx-e2e.XXXXXX)
nginx_pid=""
cleanup() {
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# --- content --------------------------------------------------------------------------
mkdir -p "$work/v0/data" "$work/www"
printf '#!/bin/sh\necho v0\n' >"$work/v0/Vandel.exe" && chmod +x "$work/v0/Vandel.exe"
head -c 200000 /dev/urandom >"$work/v0/data.grf"
printf '[Data]\n' >"$work/v0/DATA.ini"
printf 'A0' >"$work/v0/data/a.bmp"
cp -a "$work/v0" "$work/v1"
printf 'A1' >"$work/v1/data/a.bmp"
mkdir -p "$work/v1/data/mapas" && printf 'mapa' >"$work/v1/data/mapas/prontera ção.gat"
cp -a "$work/v1" "$work/v2"
head -c 100000 /dev/urandom >"$work/v2/data.grf"

key=$("$admin" keygen --out "$work/admin.key" 2>/dev/null)
"$admin" make-client "$work/v0" --out "$work/www/Vandel.zip" --server "$work/www/patches" \
  --key "$work/admin.key" >/dev/null
"$admin" make-patch "$work/v0" "$work/v1" --id 1 --description "Correção" \
  --server "$work/www/patches" --method xz --key "$work/admin.key" >/dev/null
"$admin" make-patch "$work/v1" "$work/v2" --id 2 --description "Dados novos" \
  --server "$work/www/patches" --method zstd --key "$work/admin.key" >/dev/null

# --- server ---------------------------------------------------------------------------
mkdir -p "$work/nginx/logs"
openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "/CN=127.0.0.1" \
  -addext "subjectAltName=IP:127.0.0.1" -keyout "$work/nginx/key.pem" \
  -out "$work/nginx/cert.pem" 2>/dev/null
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
cat >"$work/nginx/nginx.conf" <<CONF
daemon off;
master_process off;
worker_processes 1;
error_log $work/nginx/logs/error.log warn;
pid $work/nginx/nginx.pid;
events { worker_connections 64; }
http {
  access_log off;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  server {
    listen 127.0.0.1:$port ssl;
    ssl_certificate $work/nginx/cert.pem;
    ssl_certificate_key $work/nginx/key.pem;
    root $work/www;
  }
}
CONF
nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" &
nginx_pid=$!
base="https://127.0.0.1:$port"
for _ in $(seq 100); do
  curl -s --cacert "$work/nginx/cert.pem" -o /dev/null "$base/patches/version.json" && break
  sleep 0.1
done

# --- the patcher ----------------------------------------------------------------------
run() {  # run COMMAND: the last line vandel-cli prints
  "$cli" --client-dir "$work/player" --patch-url "$base/patches" --client-url "$base/Vandel.zip" \
    --ca-file "$work/nginx/cert.pem" --public-key "$key" "$1" | tail -n 1
}
"$admin" verify "$base/patches" --public-key "$key" --ca-file "$work/nginx/cert.pem" \
  --client "$base/Vandel.zip" || fail "verify over nginx"
mkdir -p "$work/player"
[ "$(run install_client)" = '{"ok":null}' ] || fail "install_client"
[ "$(run apply_updates)" = '{"ok":null}' ] || fail "apply_updates"
[ "$(cat "$work/player/version.txt")" = 2 ] || fail "level"
rm "$work/player/version.txt"
diff -r -x Vandel.lock "$work/v2" "$work/player" || fail "client folder differs from the last tree"

# A signature that does not match is refused, and the folder stays as it is.
printf '2' >"$work/player/version.txt"
"$admin" keygen --out "$work/other.key" >/dev/null 2>&1
"$admin" sign "$work/www/patches" --key "$work/other.key" >/dev/null
[ "$(run check_updates)" = '{"error":"Assinatura do manifesto inválida"}' ] || fail "foreign signature accepted"
echo "ok: install and two patches over nginx, signed"
