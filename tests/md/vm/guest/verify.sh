# Planted differences: verify without fix counts them, with fix repairs
# them, and a last check finds none.
. /tests/lib.sh
ctl create raid1 1:1:1 1:2:1 --name Mirror1 --yes || fail "create"
check wait_for 60 synced md0
write_pattern /dev/md0 16
offset=$(cat /sys/block/md0/md/dev-$(blk 2)/offset)
# 64 KiB of other data on the second half only, 4 MiB into the array.
dd if=/dev/urandom of=$(dev 2) bs=512 seek=$((offset + 8192)) count=128 conv=fsync 2>/dev/null
echo 3 > /proc/sys/vm/drop_caches
# No terminal: the offer to synchronize is answered No.
ctl verify Mirror1 --no-fix </dev/null 2>&1 | tee /tmp/v1
grep -Eq "Verifying found [0-9]+ blocks? mismatched" /tmp/v1 || fail "the check did not count the differing blocks"
# Verify only leaves them: md's own full check still finds them.
echo check > /sys/block/md0/md/sync_action
check wait_for 30 idle md0
[ "$(cat /sys/block/md0/md/mismatch_cnt)" -gt 0 ] || fail "no mismatch was planted"
ctl verify Mirror1 --fix | tee /tmp/v2
grep -Eq "[0-9]+ blocks? fixed" /tmp/v2 || fail "no count of fixed blocks"
grep -q "0 blocks fixed" /tmp/v2 && fail "nothing was fixed"
ctl verify Mirror1 --no-fix
echo check > /sys/block/md0/md/sync_action
check wait_for 30 idle md0
[ "$(cat /sys/block/md0/md/mismatch_cnt)" = 0 ] || fail "mismatches remain"
