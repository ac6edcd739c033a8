# A member of a mirror with a spare fails: the spare is rebuilt through the
# driver's block calls and holds the same data.
. /tests/lib.sh
ctl create raid1 1:1:1 1:2:1 --spare 1:3:1 --name Mirror1 --yes || fail "create"
check wait_for 60 synced md0
write_pattern /dev/md0 16
hold_md
mdadm /dev/md0 --fail $(dev 1) || fail "mdadm --fail"
rebuild_taking_over Mirror1 || fail "rebuild"
check wait_for 30 synced md0
grep md0 /proc/mdstat
[ "$(cat /sys/block/md0/md/dev-$(blk 3)/state)" = in_sync ] || fail "the spare is not in sync"
check same_pattern /dev/md0 16
# The spare alone holds the data: the other half fails too.
mdadm /dev/md0 --fail $(dev 2) >/dev/null 2>&1 || fail "mdadm --fail of the second half"
check same_pattern /dev/md0 16
