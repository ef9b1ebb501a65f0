#!/bin/sh
# A request file split by GNU parallel over three machines reached by ssh gives, merged and
# ordered by id, the rows of one run. The machines are network namespaces on one bridge, each
# with an sshd of its own on its own address; parallel runs in the bridge's namespace, at
# 10.213.0.1, and sends each part with --sshlogin to the program built here (the namespaces
# share the file system). Each host's sshd must have accepted the test's key once for each part
# that parallel's job log puts on that host, and at least two hosts must have taken parts.
# Everything made here (namespaces, links, sshds) is removed on exit, pass or fail.
# Without root, or where a namespace cannot be made, the test skips (status 77).
#   hosts_split.sh LUMITRA WORK_DIR
set -eu
cli=$(realpath "$1") work=$2  # the hosts run the program by its absolute path
fail() { echo "FAIL: $*" >&2; exit 1; }

for tool in /usr/sbin/sshd ssh ssh-keygen parallel ip python3; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup.sh installs it)"
done
if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: only root can make network namespaces"
    exit 77
fi

rm -rf "$work" && mkdir -p "$work/ssh"
net=lumitra-$$-net
namespaces=""
cleanup() {
    for i in 1 2 3; do
        if [ -f "$work/ssh/sshd$i.pid" ]; then
            kill "$(cat "$work/ssh/sshd$i.pid")" 2>/dev/null || true
        fi
    done
    # Sessions still open, if a run was cut short: only what runs in these namespaces.
    for ns in $namespaces; do
        for pid in $(ip netns pids "$ns" 2>/dev/null); do
            kill "$pid" 2>/dev/null || true
        done
        ip netns del "$ns" 2>/dev/null || true
    done
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

if ! ip netns add "$net" 2>"$work/netns.err"; then
    echo "SKIP: no network namespace can be made here: $(cat "$work/netns.err")"
    exit 77
fi
namespaces=$net
ip -n "$net" link set lo up
ip -n "$net" link add br0 type bridge
ip -n "$net" addr add 10.213.0.1/24 dev br0
ip -n "$net" link set br0 up
for i in 1 2 3; do
    host=lumitra-$$-$i
    ip netns add "$host"
    namespaces="$namespaces $host"
    ip -n "$net" link add "h$i" type veth peer name eth0 netns "$host"
    ip -n "$net" link set "h$i" master br0 up
    ip -n "$host" link set lo up
    ip -n "$host" addr add "10.213.0.$((i + 1))/24" dev eth0
    ip -n "$host" link set eth0 up
done

# The keys, each sshd's configuration and the client's.
ssh-keygen -q -t ed25519 -N "" -C lumitra-test-client -f "$work/ssh/client"
cp "$work/ssh/client.pub" "$work/ssh/authorized_keys"
fingerprint=$(ssh-keygen -l -f "$work/ssh/client.pub" | cut -d' ' -f2)
for i in 1 2 3; do
    ssh-keygen -q -t ed25519 -N "" -C "lumitra-test-host$i" -f "$work/ssh/host$i"
    cat >"$work/ssh/sshd$i.conf" <<EOF
ListenAddress 10.213.0.$((i + 1)):22
HostKey $work/ssh/host$i
PidFile $work/ssh/sshd$i.pid
AuthorizedKeysFile $work/ssh/authorized_keys
UsePAM no
PermitRootLogin prohibit-password
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
StrictModes no
LogLevel VERBOSE
EOF
done
cat >"$work/ssh/config" <<EOF
Host 10.213.0.*
    User root
    IdentityFile $work/ssh/client
    IdentitiesOnly yes
    UserKnownHostsFile $work/ssh/known_hosts
    StrictHostKeyChecking no
    BatchMode yes
    ConnectTimeout 60
    LogLevel ERROR
EOF

# Each sshd writes its pid file once it listens; a minute at most for each.
mkdir -p /run/sshd
for i in 1 2 3; do
    ip netns exec "lumitra-$$-$i" /usr/sbin/sshd -f "$work/ssh/sshd$i.conf" -E "$work/ssh/sshd$i.log" ||
        fail "sshd $i did not start: $(cat "$work/ssh/sshd$i.log")"
    waited=0
    while [ ! -s "$work/ssh/sshd$i.pid" ]; do
        [ $waited -lt 600 ] || fail "sshd $i is not listening after a minute: $(cat "$work/ssh/sshd$i.log")"
        sleep 0.1
        waited=$((waited + 1))
    done
    echo 0 >"$work/ssh/seen$i"
done

. "$(dirname "$0")/split_common.sh"
make_requests "$work" 12

# parallel, in the bridge's namespace, sending parts of 37 requests to the three hosts.
over_hosts() {
    name=$1
    shift
    status=0
    ip netns exec "$net" parallel --pipe -N 37 --joblog "$work/$name.joblog" \
        --sshlogin 1/root@10.213.0.2,1/root@10.213.0.3,1/root@10.213.0.4 \
        --ssh "ssh -F $work/ssh/config" "$@" >"$work/$name.rows" 2>"$work/$name.err" || status=$?
    [ "$status" = 0 ] || fail "$name: parallel ended with status $status: $(cat "$work/$name.err")"
}

# Each part is one ssh connection: the host's sshd logs the test's key accepted from the
# bridge's address once for each part that the job log puts on it, since the last look.
check_hosts() {
    name=$1 used=0
    for i in 1 2 3; do
        accepted=$(grep -c "Accepted publickey for root from 10\.213\.0\.1 port .* $fingerprint" "$work/ssh/sshd$i.log" || true)
        new=$((accepted - $(cat "$work/ssh/seen$i")))
        echo "$accepted" >"$work/ssh/seen$i"
        parts=$(awk -F'\t' -v host="root@10.213.0.$((i + 1))" 'NR > 1 && $2 == host' "$work/$name.joblog" | wc -l)
        [ "$new" = "$parts" ] ||
            fail "$name: host $i's sshd accepted the key $new times for $parts parts: $(cat "$work/ssh/sshd$i.log")"
        [ "$parts" = 0 ] || used=$((used + 1))
    done
    [ $used -ge 2 ] || fail "$name: only $used of the three hosts took parts: $(cat "$work/$name.joblog")"
}

"$cli" batch --jobs 2 <"$work/requests.jsonl" 2>/dev/null | normalise_json >"$work/one.json"
[ -s "$work/one.json" ] || fail "no rows from one run"
over_hosts json "$cli" batch --jobs 1 <"$work/requests.jsonl"
check_hosts json
normalise_json <"$work/json.rows" >"$work/split.json"
cmp -s "$work/one.json" "$work/split.json" || fail "JSON rows of the runs on the hosts differ from one run's"

"$cli" batch --format csv <"$work/requests.csv" 2>/dev/null | normalise_csv >"$work/one.csv"
over_hosts csv --header 1 "$cli" batch --format csv --jobs 1 <"$work/requests.csv"
check_hosts csv
normalise_csv <"$work/csv.rows" >"$work/split.csv"
cmp -s "$work/one.csv" "$work/split.csv" || fail "CSV rows of the runs on the hosts differ from one run's"

echo "runs on three hosts over ssh give one run's rows, in JSON Lines and CSV: ok"
