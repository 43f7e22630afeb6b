#!/usr/bin/env bash
# A small Slurm cluster on this machine for the tests: munged with a key of its own,
# slurmctld and NODES slurmd daemons, each in a network namespace of its own on a private
# bridge, every address on this machine. The machines of a real cluster share their file
# system; these share this machine's, which is what the converter's workers need.
#
#   slurm-cluster.sh start DIR [NODES [HIDDEN]]   prints "SLURM_CONF=DIR/slurm.conf" when all
#                                        nodes are idle; with HIDDEN, a folder that the nodes
#                                        cannot see (an empty file system mounted over it)
#   slurm-cluster.sh stop DIR            ends what start started and removes the namespaces
#   slurm-cluster.sh kill-node DIR N     ends the slurmd of node N (a node lost)
#   slurm-cluster.sh can-run             status 0 when this machine can host the cluster
#
# Needs root (namespaces, bridge) and Debian's slurm-wlm and munge.
set -euo pipefail

can_run() {
  [ "$(id -u)" -eq 0 ] || { echo "needs root for network namespaces"; return 1; }
  local p
  for p in slurmctld slurmd munged mungekey srun sinfo nsenter ip; do
    command -v "$p" >/dev/null || [ -x "/usr/sbin/$p" ] || { echo "missing $p"; return 1; }
  done
  local probe="dvsprobe$$"
  ip netns add "$probe" 2>/dev/null || { echo "cannot make a network namespace"; return 1; }
  ip netns del "$probe"
}

# The daemons are in /usr/sbin, which a plain root shell may lack on its PATH.
export PATH="$PATH:/usr/sbin:/sbin"

start() {
  local dir="$1" nodes="${2:-2}" hidden="${3:-}"
  mkdir -p "$dir"
  dir="$(cd "$dir" && pwd)"
  mkdir -p "$dir/munge" "$dir/state" "$dir/spool" "$dir/log"
  chmod 700 "$dir/munge"
  # Names and the subnet of this cluster alone, so that clusters of parallel runs never meet.
  local tag net=""
  tag="$(printf '%05d' $(($$ % 100000)))"
  for i in $(seq 1 250); do
    local candidate=$(( (($$ + i) % 250) + 1 ))
    if ! ip route show | grep -q "^10\.243\.$candidate\."; then net="10.243.$candidate"; break; fi
  done
  [ -n "$net" ] || { echo "no free subnet" >&2; return 1; }
  echo "$tag" >"$dir/tag"
  echo "$nodes" >"$dir/nodes"

  mungekey -c -k "$dir/munge/munge.key" -b 1024 2>/dev/null || mungekey -c -f -k "$dir/munge/munge.key" -b 1024
  chmod 600 "$dir/munge/munge.key"
  munged -f --socket="$dir/munge/munge.socket" --key-file="$dir/munge/munge.key" \
    --log-file="$dir/munge/munged.log" --pid-file="$dir/munge/munged.pid" --seed-file="$dir/munge/munged.seed"

  local bridge="dvs${tag}b"
  ip link add "$bridge" type bridge
  echo "$bridge" >"$dir/bridge"
  ip addr add "$net.1/24" dev "$bridge"
  ip link set "$bridge" up
  # Host 2 is the controller; hosts 11, 12, ... the nodes.
  local hosts=(ctl)
  for n in $(seq 1 "$nodes"); do hosts+=("node$n"); done
  local index=0
  for host in "${hosts[@]}"; do
    local ns="dvs${tag}$host" address
    if [ "$host" = ctl ]; then address="$net.2"; else address="$net.$((10 + ${host#node}))"; fi
    ip netns add "$ns"
    echo "$ns" >>"$dir/namespaces"
    ip link add "dvs${tag}v$index" type veth peer name eth0 netns "$ns"
    ip link set "dvs${tag}v$index" master "$bridge" up
    ip -n "$ns" addr add "$address/24" dev eth0
    ip -n "$ns" link set eth0 up
    ip -n "$ns" link set lo up
    ip -n "$ns" route add default via "$net.1"
    index=$((index + 1))
  done

  local host
  host="$(hostname -s)"
  {
    echo "ClusterName=dorvitest"
    echo "SlurmctldHost=$host($net.2)"
    echo "AuthType=auth/munge"
    echo "AuthInfo=socket=$dir/munge/munge.socket"
    echo "CredType=cred/munge"
    echo "SlurmUser=root"
    echo "SlurmdUser=root"
    echo "SlurmctldPort=6817"
    echo "SlurmdPort=6818"
    echo "StateSaveLocation=$dir/state"
    echo "SlurmdSpoolDir=$dir/spool/%n"
    echo "SlurmctldPidFile=$dir/slurmctld.pid"
    echo "SlurmdPidFile=$dir/slurmd-%n.pid"
    echo "SlurmctldLogFile=$dir/log/slurmctld.log"
    echo "SlurmdLogFile=$dir/log/slurmd-%n.log"
    echo "ProctrackType=proctrack/linuxproc"
    echo "TaskPlugin=task/none"
    echo "MpiDefault=none"
    echo "SchedulerType=sched/builtin"
    echo "SelectType=select/cons_tres"
    echo "SelectTypeParameters=CR_Core"
    echo "ReturnToService=2"
    echo "SlurmdTimeout=10"
    echo "MessageTimeout=5"
    echo "InactiveLimit=0"
    echo "KillWait=2"
    echo "JobAcctGatherType=jobacct_gather/none"
    echo "AccountingStorageType=accounting_storage/none"
    for n in $(seq 1 "$nodes"); do
      echo "NodeName=node$n NodeAddr=$net.$((10 + n)) CPUs=4 RealMemory=2000 State=UNKNOWN"
    done
    echo "PartitionName=test Nodes=$(seq -s, -f 'node%g' 1 "$nodes") Default=YES MaxTime=INFINITE State=UP"
  } >"$dir/slurm.conf"
  export SLURM_CONF="$dir/slurm.conf"

  # nsenter enters the network alone: "ip netns exec" would also mount a /sys of its own,
  # where slurmd finds no control groups and refuses to start.
  nsenter --net="/var/run/netns/dvs${tag}ctl" slurmctld -f "$SLURM_CONF" -i
  for n in $(seq 1 "$nodes"); do
    mkdir -p "$dir/spool/node$n"
    if [ -n "$hidden" ]; then
      # A mount namespace of the node's own, where HIDDEN is an empty folder.
      unshare -m --propagation private sh -c 'mount -t tmpfs none "$1" && shift && exec "$@"' sh "$hidden" \
        nsenter --net="/var/run/netns/dvs${tag}node$n" slurmd -f "$SLURM_CONF" -N "node$n"
    else
      nsenter --net="/var/run/netns/dvs${tag}node$n" slurmd -f "$SLURM_CONF" -N "node$n"
    fi
  done
  # Ready when every node is idle (a few seconds).
  for _ in $(seq 1 150); do
    if [ "$(sinfo -h -N -o '%T' 2>/dev/null | grep -c '^idle$')" -eq "$nodes" ]; then
      echo "SLURM_CONF=$SLURM_CONF"
      return 0
    fi
    sleep 0.2
  done
  echo "the cluster's nodes did not become idle:" >&2
  sinfo -N >&2 || true
  tail -n 5 "$dir"/log/*.log >&2 || true
  return 1
}

end_pid_file() {
  local file="$1"
  [ -s "$file" ] || return 0
  local pid
  pid="$(cat "$file")"
  kill "$pid" 2>/dev/null || return 0
  for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
  kill -9 "$pid" 2>/dev/null || true
}

kill_node() {
  local dir="$1" n="$2"
  local pid
  pid="$(cat "$dir/slurmd-node$n.pid")"
  kill -9 "$pid"
  # The node's running tasks go with it, as with a machine that is lost.
  local tag
  tag="$(cat "$dir/tag")"
  local ns="dvs${tag}node$n"
  ip netns pids "$ns" 2>/dev/null | xargs -r kill -9 2>/dev/null || true
}

stop() {
  local dir="$1"
  [ -d "$dir" ] || return 0
  if [ -f "$dir/slurm.conf" ] && [ -f "$dir/nodes" ]; then
    export SLURM_CONF="$dir/slurm.conf"
    timeout 10 scancel --user=root --full 2>/dev/null || true
  fi
  local tag=""
  [ -f "$dir/tag" ] && tag="$(cat "$dir/tag")"
  for file in "$dir"/slurmd-node*.pid; do [ -e "$file" ] && end_pid_file "$file"; done
  end_pid_file "$dir/slurmctld.pid"
  end_pid_file "$dir/munge/munged.pid"
  # Whatever still runs inside the cluster's namespaces (tasks of the nodes).
  if [ -f "$dir/namespaces" ]; then
    while read -r ns; do
      ip netns pids "$ns" 2>/dev/null | xargs -r kill -9 2>/dev/null || true
      ip netns del "$ns" 2>/dev/null || true
    done <"$dir/namespaces"
    rm -f "$dir/namespaces"
  fi
  if [ -f "$dir/bridge" ]; then
    ip link del "$(cat "$dir/bridge")" 2>/dev/null || true
    rm -f "$dir/bridge"
  fi
}

case "${1:-}" in
  can-run) can_run ;;
  start) start "$2" "${3:-2}" "${4:-}" ;;
  stop) stop "$2" ;;
  kill-node) kill_node "$2" "$3" ;;
  *) echo "usage: $0 can-run | start DIR [NODES [HIDDEN]] | stop DIR | kill-node DIR N" >&2; exit 2 ;;
esac
