# Shared by the guest's cases: a failed check ends the case with its words.
fail() { echo "ARVENZA-CHECK: $*"; exit 1; }
check() { "$@" || fail "failed: $*"; }
# Waits (bounded) until a command succeeds.
wait_for() {  # seconds command...
  n=$(($1 * 10)); shift
  while [ $n -gt 0 ]; do "$@" && return 0; sleep 0.1; n=$((n - 1)); done
  return 1
}
idle() { [ "$(cat /sys/block/$1/md/sync_action)" = idle ] && ! grep -q "recovery\|resync" /proc/mdstat; }
synced() { idle "$1" && [ "$(cat /sys/block/$1/md/degraded)" = 0 ]; }
# Writes a pattern of N MiB through a device and keeps its checksum.
write_pattern() {  # device mib
  dd if=/dev/urandom of=/tmp/pattern bs=1M count="$2" 2>/dev/null
  dd if=/tmp/pattern of="$1" bs=1M conv=fsync 2>/dev/null || fail "cannot write $1"
  md5sum < /tmp/pattern | cut -d' ' -f1 > /tmp/pattern.sum
}
same_pattern() {  # device mib
  echo 3 > /proc/sys/vm/drop_caches
  [ "$(dd if="$1" bs=1M count="$2" 2>/dev/null | md5sum | cut -d' ' -f1)" = "$(cat /tmp/pattern.sum)" ]
}
# The kernel names disks in the order their ports finish probing, which
# varies from boot to boot: a case names a disk by its ATA port (1-based,
# the console's channel on the AHCI controller) and asks for its name here.
# ARVENZA_MD_ROOT puts /sys below a folder, as for the driver.
blk() {  # port [device]
  for b in "${ARVENZA_MD_ROOT:-}"/sys/block/sd*; do
    [ -e "$b" ] || continue
    case "$(readlink -f "$b")" in
      */ata$1/host*/target*:0:${2:-0}/*) basename "$b"; return 0 ;;
    esac
  done
  return 1
}
dev() { name=$(blk "$@") || fail "no disk on port $*"; echo "/dev/$name"; }
# md starts recovering on its own as soon as it can: held slow (call hold_md
# first) until `arvenzactl rebuild` has taken the copy over, so the copy runs
# through the driver's block calls. Returns the rebuild's exit code.
hold_md() { echo 1000 > /proc/sys/dev/raid/speed_limit_max; }
windowed() { [ "$(cat /sys/block/md0/md/sync_max)" != max ]; }
rebuild_taking_over() {  # array name
  arvenzactl rebuild "$1" > /tmp/rebuild.out 2>&1 &
  pid=$!
  wait_for 10 windowed || fail "the rebuild did not take md's recovery over"
  echo "${FAST:-200000}" > /proc/sys/dev/raid/speed_limit_max
  wait $pid
  code=$?
  tail -c 300 /tmp/rebuild.out; echo
  return $code
}
ctl() { echo "+ arvenzactl $*"; arvenzactl "$@"; }
