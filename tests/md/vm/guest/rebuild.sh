# A mirror without a spare loses a member; add-disk, a rebuild aborted half
# way (md frozen, the mirror NeedsRebuild), then a rebuild to the end.
. /tests/lib.sh
ctl create raid1 1:1:1 1:2:1 --name Mirror1 --yes || fail "create"
check wait_for 60 synced md0
write_pattern /dev/md0 32
mdadm /dev/md0 --fail $(dev 2) --remove $(dev 2) || fail "mdadm --fail"
ctl list | grep -q "Mirror1 (RAID 1)  \[Critical\]" || fail "not Critical: $(arvenzactl list)"
echo 4000 > /proc/sys/dev/raid/speed_limit_max
ctl add-disk Mirror1 1:3:1 --yes --no-rebuild || fail "add-disk"
arvenzactl rebuild Mirror1 > /tmp/rebuild.out 2>&1 &
pid=$!
sleep 4
kill -INT $pid
wait $pid
echo "rebuild ended with $?"
cat /tmp/rebuild.out
[ "$(cat /sys/block/md0/md/sync_action)" = frozen ] || fail "md is not frozen after the abort"
done=$(cat /sys/block/md0/md/dev-$(blk 3)/recovery_start)
echo "recovery stopped at $done"
[ "$done" != none ] && [ "$done" -gt 0 ] || fail "nothing was copied before the abort"
ctl list | grep -q "Mirror1 (RAID 1)  \[Critical (NeedsRebuild)\]" || fail "the aborted mirror: $(arvenzactl list)"
echo 200000 > /proc/sys/dev/raid/speed_limit_max
ctl rebuild Mirror1 || fail "rebuild"
check wait_for 30 synced md0
[ "$(cat /sys/block/md0/md/dev-$(blk 3)/state)" = in_sync ] || fail "port 3 is not in sync"
check same_pattern /dev/md0 32
