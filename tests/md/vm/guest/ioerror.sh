# Writes to the added disk fail at one sector (blkdebug): the rebuild ends
# as failed, never as success, and the failure is that injected error.
. /tests/lib.sh
inject=$(sed -n 's/.*arvenza\.inject=\([0-9]*\).*/\1/p' /proc/cmdline)
[ -n "$inject" ] || fail "no injected sector on the command line"
ctl create raid1 1:1:1 1:2:1 --name Mirror1 --yes || fail "create"
check wait_for 60 synced md0
mdadm /dev/md0 --fail $(dev 2) --remove $(dev 2) || fail "mdadm --fail"
target=$(blk 3)
hold_md
ctl add-disk Mirror1 1:3:1 --yes --no-rebuild || fail "add-disk"
rebuild_taking_over Mirror1
rebuilt=$?
ctl list
dmesg | grep -i "I/O error\|md0" | tail -8
state=$(cat /sys/block/md0/md/dev-$target/state 2>/dev/null)
bad=$(cat /sys/block/md0/md/dev-$target/bad_blocks 2>/dev/null)
echo "$target: state '$state', bad blocks '$bad'"
grep -A3 md0 /proc/mdstat
[ $rebuilt != 0 ] || fail "the rebuild reported success over an I/O error"
# The kernel's report of a failed write on the target whose request covers
# the injected sector (requests are at most a few MiB).
covered=0
for sector in $(dmesg | sed -n "s/.*I\/O error, dev $target, sector \([0-9]*\) op 0x1:(WRITE).*/\1/p"); do
  [ "$sector" -le "$inject" ] && [ $((inject - sector)) -lt 16384 ] && covered=1
done
[ $covered = 1 ] || fail "no write error on $target at sector $inject in the kernel log"
# md put the failure on the target: faulty, a write error, or a bad block.
case "$state" in
  *faulty*|*write_error*) ;;
  *) [ -n "$bad" ] || fail "md did not mark $target" ;;
esac
# The source was never blamed.
case "$(cat /sys/block/md0/md/dev-$(blk 1)/state)" in *faulty*|*write_error*) fail "the source was marked" ;; esac
