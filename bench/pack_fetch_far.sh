#!/usr/bin/env bash
# Content-pack fetch over a far link, against aria2c and curl on the same pack and link, in
# interleaved rounds. Two network namespaces, the server's and the client's, are joined through
# two bridges, two vde_switch hubs and a wirefilter that delays each way by 50 ms: a 100 ms round
# trip (the kernel here has no netem). nginx serves the packs over TLS with a certificate of a CA
# made for this run, which the clients trust for this run only: on one port with HTTP/2 offered by
# ALPN, on another with HTTP/1.1 alone. curl and aria2c are given the CA as a file (--cacert,
# --ca-certificate). Kel trusts the system's authorities, as it does for its users, and Qt loads
# them on demand from the hashed folder /etc/ssl/certs: there the CA joins them, in a copy of that
# folder bind-mounted over it for Kel's process alone (in the mount namespace `ip netns exec`
# makes for it, which the host never sees). KEL_EXTRA_CA_FILE would make Kel parse every system
# certificate first, a cost of test servers only.
#   pack_fetch_far_small_over_aria2_ratio     200 files of 64 KiB, Kel / aria2c, over HTTP/2
#   pack_fetch_far_large_over_aria2_ratio     4 files of 64 MiB, the same
#   pack_fetch_far_small_over_curl_ratio      and the same over curl --parallel
#   pack_fetch_far_large_over_curl_ratio
#   pack_fetch_far_h1_…                       the same four where the server offers HTTP/1.1 alone
# Each figure is the median over the rounds of the ratio of the times in that round (standard
# error gives the min and max, and the times). aria2c speaks HTTP/1.1 only (-j16 -x4); curl
# multiplexes over HTTP/2 where offered (--parallel-max 16). Times are wall-clock, process start
# included, for all three. Needs root (namespaces, bridges, taps). Env: KEL_BUILD,
# PACK_FETCH_FAR_ROUNDS (5), PACK_FETCH_FAR_PROTOCOLS ("h2 h1") and PACK_FETCH_FAR_TAGS
# ("Small Large") to measure some of the figures only.
set -euo pipefail
build=${KEL_BUILD:?KEL_BUILD must name a Release build folder}
fetch=$build/bench/pack_fetch
kel_pack=$build/tools/kel-pack
rounds=${PACK_FETCH_FAR_ROUNDS:-5}
read -r -a protocols <<<"${PACK_FETCH_FAR_PROTOCOLS:-h2 h1}"
read -r -a tags <<<"${PACK_FETCH_FAR_TAGS:-Small Large}"
if [ "$(id -u)" -ne 0 ]; then
    echo "pack_fetch_far.sh: needs root for its network namespaces" >&2
    exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/kel-far-bench.XXXXXX")
# Names of at most 15 characters, this run's own, so that two runs never meet.
id=$$
server_ns=kelfar-s$id client_ns=kelfar-c$id
bridge_server=kfbs$id bridge_client=kfbc$id
tap_server=kfts$id tap_client=kftc$id
veth_server=kfvs$id veth_client=kfvc$id
server_ip=10.201.0.1 client_ip=10.201.0.2
nginx_pid=

# The pid a daemon wrote, once it has.
pid_of() {
    for _ in $(seq 100); do
        [ -s "$1" ] && break
        sleep 0.02
    done
    cat "$1"
}

kill_pidfile() {
    local pid
    [ -s "$1" ] || return 0
    pid=$(cat "$1")
    kill "$pid" 2>/dev/null || true
}

cleanup() {
    set +e
    # `ip netns exec` may run nginx as its child: its master is stopped by its own pid file.
    kill_pidfile "$work/nginx/nginx.pid"
    if [ -n "$nginx_pid" ]; then
        kill "$nginx_pid" 2>/dev/null
        wait "$nginx_pid" 2>/dev/null
    fi
    kill_pidfile "$work/wirefilter.pid"
    kill_pidfile "$work/switch-server.pid"
    kill_pidfile "$work/switch-client.pid"
    ip netns del "$server_ns" 2>/dev/null
    ip netns del "$client_ns" 2>/dev/null
    ip link del "$bridge_server" 2>/dev/null
    ip link del "$bridge_client" 2>/dev/null
    ip link del "$veth_server" 2>/dev/null
    ip link del "$veth_client" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

in_server() { ip netns exec "$server_ns" "$@"; }
in_client() { ip netns exec "$client_ns" "$@"; }

# One side: a namespace with an address on a veth whose other end is on a bridge, with the tap of
# its own vde_switch hub.
make_side() {
    local ns=$1 ip=$2 veth=$3 bridge=$4 tap=$5 name=$6
    ip netns add "$ns"
    ip -n "$ns" link set lo up
    ip link add "$bridge" type bridge
    ip link add "$veth" type veth peer name eth0 netns "$ns"
    ip link set "$veth" master "$bridge" up
    ip -n "$ns" addr add "$ip/24" dev eth0
    ip -n "$ns" link set eth0 up
    vde_switch -hub -sock "$work/switch-$name" -tap "$tap" -daemon -p "$work/switch-$name.pid"
    # A link that other work on the machine cannot slow: it forwards ahead of everything else.
    renice -n -19 -p "$(pid_of "$work/switch-$name.pid")" >/dev/null
    for _ in $(seq 50); do
        ip link show "$tap" >/dev/null 2>&1 && break
        sleep 0.02
    done
    ip link set "$tap" master "$bridge" up
    ip link set "$bridge" up
}

# The far link: the two hubs joined through the delaying wirefilter (run by itself: through
# dpipe it damages packets); static neighbour entries, so no ARP crosses it.
make_link() {
    make_side "$server_ns" "$server_ip" "$veth_server" "$bridge_server" "$tap_server" server
    make_side "$client_ns" "$client_ip" "$veth_client" "$bridge_client" "$tap_client" client
    wirefilter -v "$work/switch-server:$work/switch-client" -d 50 --daemon \
        --pidfile "$work/wirefilter.pid"
    renice -n -19 -p "$(pid_of "$work/wirefilter.pid")" >/dev/null
    local server_mac client_mac
    server_mac=$(ip -n "$server_ns" -br link show eth0 | awk '{ print $3 }')
    client_mac=$(ip -n "$client_ns" -br link show eth0 | awk '{ print $3 }')
    ip -n "$server_ns" neigh replace "$client_ip" lladdr "$client_mac" dev eth0 nud permanent
    ip -n "$client_ns" neigh replace "$server_ip" lladdr "$server_mac" dev eth0 nud permanent
}

# A CA of this run and a server certificate it signs for the server's address.
make_certificates() {
    local tls=$work/tls
    mkdir -p "$tls"
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
        -subj "/CN=Kel far-fetch bench CA" -keyout "$tls/ca.key" -out "$tls/ca.pem" 2>/dev/null
    openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
        -subj "/CN=$server_ip" -keyout "$tls/server.key" -out "$tls/server.csr" 2>/dev/null
    printf 'subjectAltName=IP:%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' \
        "$server_ip" >"$tls/server.ext"
    openssl x509 -req -in "$tls/server.csr" -CA "$tls/ca.pem" -CAkey "$tls/ca.key" \
        -CAcreateserial -days 2 -extfile "$tls/server.ext" -out "$tls/server.crt" 2>/dev/null
}

# The system's hashed folder of authorities with this run's CA among them, for Kel.
make_trust_store() {
    local store=$work/tls/certs hash index=0
    cp -a /etc/ssl/certs "$store"
    cp "$work/tls/ca.pem" "$store/kel-far-bench-ca.pem"
    hash=$(openssl x509 -hash -noout -in "$work/tls/ca.pem")
    while [ -e "$store/$hash.$index" ]; do index=$((index + 1)); done
    ln -s kel-far-bench-ca.pem "$store/$hash.$index"
}

# make_pack TAG COUNT KIB: COUNT random files of that size, published as version v1.
make_pack() {
    local tag=$1 count=$2 kib=$3 i
    mkdir -p "$work/src/$tag"
    for i in $(seq "$count"); do
        head -c "$((kib << 10))" /dev/urandom >"$work/src/$tag/part$i.bin"
    done
    "$kel_pack" --tag "$tag" --version v1 --out "$work/www" "$work/src/$tag"/*.bin >/dev/null
    rm -rf "$work/src/$tag"
}

h2_port=8443 h1_port=9443

start_nginx() {
    local prefix=$work/nginx
    mkdir -p "$prefix/temp"
    cat >"$prefix/nginx.conf" <<EOF
user root root;
worker_processes 2;
daemon off;
pid $prefix/nginx.pid;
error_log $prefix/error.log warn;
events { worker_connections 1024; }
http {
    access_log off;
    client_body_temp_path $prefix/temp/body;
    proxy_temp_path $prefix/temp/proxy;
    fastcgi_temp_path $prefix/temp/fastcgi;
    uwsgi_temp_path $prefix/temp/uwsgi;
    scgi_temp_path $prefix/temp/scgi;
    types { application/json json; }
    default_type application/octet-stream;
    sendfile on;
    ssl_certificate $work/tls/server.crt;
    ssl_certificate_key $work/tls/server.key;
    root $work/www;
    server { listen $server_ip:$h2_port ssl http2; }
    server { listen $server_ip:$h1_port ssl; }
}
EOF
    in_server /usr/sbin/nginx -p "$prefix" -c "$prefix/nginx.conf" -e "$prefix/error.log" &
    nginx_pid=$!
    for _ in $(seq 100); do
        if in_client curl -s -o /dev/null --cacert "$work/tls/ca.pem" \
            "https://$server_ip:$h2_port/Small/manifest.json"; then
            return 0
        fi
        kill -0 "$nginx_pid" 2>/dev/null || break
        sleep 0.1
    done
    echo "pack_fetch_far.sh: nginx did not start" >&2
    cat "$prefix/error.log" >&2
    return 1
}

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }

# The files of a pack's version, one URL a line.
pack_urls() {
    local base=$1 tag=$2 name
    for name in $(cd "$work/www/$tag/v1" && ls); do
        echo "$base/$tag/v1/$name"
    done
}

# Each prints the seconds one fetch of the pack took, into a fresh folder.
aria2_seconds() {
    local base=$1 tag=$2 start end
    rm -rf "$work/out" && mkdir -p "$work/out"
    pack_urls "$base" "$tag" >"$work/urls"
    start=$(now)
    in_client aria2c -q -j16 -x4 --ca-certificate="$work/tls/ca.pem" --allow-overwrite=true \
        --file-allocation=none -d "$work/out" -i "$work/urls"
    end=$(now)
    rm -rf "$work/out"
    elapsed "$start" "$end"
}

curl_seconds() {
    local base=$1 tag=$2 start end url arguments=()
    rm -rf "$work/out" && mkdir -p "$work/out"
    for url in $(pack_urls "$base" "$tag"); do
        arguments+=(-o "$work/out/$(basename "$url")" "$url")
    done
    start=$(now)
    in_client curl -sSf --no-progress-meter --cacert "$work/tls/ca.pem" --parallel \
        --parallel-max 16 "${arguments[@]}"
    end=$(now)
    rm -rf "$work/out"
    elapsed "$start" "$end"
}

kel_seconds() {
    local base=$1 tag=$2 start end
    rm -rf "$work/cache"
    start=$(now)
    # shellcheck disable=SC2016 # expanded by the inner shell
    in_client sh -c 'mount --bind "$0" /etc/ssl/certs && exec "$@"' "$work/tls/certs" \
        env XDG_CACHE_HOME="$work/cache" QT_LOGGING_RULES='kel.packs.info=false' \
        "$fetch" --content-url "$base/" --tag "$tag" >/dev/null
    end=$(now)
    rm -rf "$work/cache"
    elapsed "$start" "$end"
}

# ratios NUMERATORS DENOMINATORS: each round's ratio, one a line.
ratios() {
    paste -d ' ' <(tr ' ' '\n' <<<"$1") <(tr ' ' '\n' <<<"$2") |
        awk 'NF == 2 { printf "%.3f\n", $1 / $2 }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
summary() { sort -g | awk '{ v[NR] = $1 } END { printf "min %s max %s", v[1], v[NR] }'; }

make_link
make_certificates
make_trust_store
make_pack Small 200 64
make_pack Large 4 65536
start_nginx

declare -A times
for round in $(seq "$rounds"); do
    for protocol in "${protocols[@]}"; do
        port_var=${protocol}_port
        base=https://$server_ip:${!port_var}
        for tag in "${tags[@]}"; do
            # The order turns each round, so that none is always first on a warm server.
            order=(kel aria2 curl)
            shift_by=$(((round - 1) % 3))
            order=("${order[@]:$shift_by}" "${order[@]:0:$shift_by}")
            for client in "${order[@]}"; do
                seconds=$("${client}_seconds" "$base" "$tag")
                times[$protocol.$tag.$client]+="$seconds "
            done
        done
    done
    echo "pack_fetch_far.sh: round $round of $rounds done" >&2
done

for protocol in "${protocols[@]}"; do
    for tag in "${tags[@]}"; do
        echo "pack_fetch_far.sh: $protocol $tag seconds: Kel ${times[$protocol.$tag.kel]}; aria2c" \
            "${times[$protocol.$tag.aria2]}; curl ${times[$protocol.$tag.curl]}" >&2
    done
done
for protocol in "${protocols[@]}"; do
    prefix=pack_fetch_far
    [ "$protocol" = h1 ] && prefix=pack_fetch_far_h1
    for tag in "${tags[@]}"; do
        size=$(tr '[:upper:]' '[:lower:]' <<<"$tag")
        for baseline in aria2 curl; do
            name=${prefix}_${size}_over_${baseline}_ratio
            values=$(ratios "${times[$protocol.$tag.kel]}" "${times[$protocol.$tag.$baseline]}")
            echo "pack_fetch_far.sh: $name $(summary <<<"$values")" >&2
            echo "$name $(median <<<"$values") x"
        done
    done
done
