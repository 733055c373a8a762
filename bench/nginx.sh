# Sourced by the benchmarks: nginx serving a folder over loopback HTTPS, with certificates
# from the project's test server (a throwaway CA).
#   nginx_start WORK ROOT TEST_SERVER [PORT]
# sets NGINX_PORT and NGINX_CA (the CA file a client trusts); nginx_stop ends it (call it
# from the caller's EXIT trap). PORT defaults to a free one. Certificates already in
# WORK/ca are kept (a build may have compiled in their CA).
nginx_start() {
  local work=$1 root=$2 test_server=$3
  NGINX_PORT=${4:-$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')}
  mkdir -p "$work/logs"
  [ -f "$work/ca/ca.pem" ] || "$test_server" --make-certificates "$work/ca" --days 2
  NGINX_CA=$work/ca/ca.pem
  cat >"$work/nginx.conf" <<CONF
daemon off;
master_process off;
worker_processes 1;
error_log $work/logs/error.log warn;
pid $work/nginx.pid;
events { worker_connections 64; }
http {
  access_log off;
  client_body_temp_path $work/body;
  proxy_temp_path $work/proxy;
  fastcgi_temp_path $work/fastcgi;
  uwsgi_temp_path $work/uwsgi;
  scgi_temp_path $work/scgi;
  sendfile on;
  server {
    listen 127.0.0.1:$NGINX_PORT ssl;
    ssl_certificate $work/ca/server.pem;
    ssl_certificate_key $work/ca/server.key;
    root $root;
  }
}
CONF
  nginx -p "$work" -c "$work/nginx.conf" &
  NGINX_PID=$!
  local _
  for _ in $(seq 100); do
    curl -s --cacert "$NGINX_CA" -o /dev/null "https://127.0.0.1:$NGINX_PORT/" && return 0
    sleep 0.1
  done
  echo "nginx did not start: $(cat "$work/logs/error.log")" >&2
  return 1
}

nginx_stop() {
  [ -n "${NGINX_PID:-}" ] && kill "$NGINX_PID" 2>/dev/null
  NGINX_PID=""
}
