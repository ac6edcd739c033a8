# Every kind on real md, data written through the array and read back.
. /tests/lib.sh
ctl create raid1 1:1:1 1:2:1 --spare 1:3:1 --name Mirror1 --yes > /tmp/out 2>&1 || fail "raid1: $(cat /tmp/out)"
cat /tmp/out
# md applies changes at once: nothing speaks of a reboot.
grep -qi reboot /tmp/out && fail "the creation speaks of a reboot"
grep -q "has been created" /tmp/out || fail "the creation is not told"
check wait_for 5 test -b /dev/md0
[ "$(cat /sys/block/md0/md/level)" = raid1 ] || fail "level of md0"
grep -q "$(blk 3)\[2\](S)" /proc/mdstat || fail "spare: $(cat /proc/mdstat)"
write_pattern /dev/md0 8
check same_pattern /dev/md0 8
ctl list | tee /tmp/list
grep -q Mirror1 /tmp/list || fail "the name is not listed"
ctl delete Mirror1 --yes > /tmp/out 2>&1 || fail "delete raid1: $(cat /tmp/out)"
cat /tmp/out
grep -qi reboot /tmp/out && fail "the deletion speaks of a reboot"
[ ! -e /sys/block/md0/md ] || fail "md0 still there"
for block in 64K 32K 16K; do
  ctl create raid0 1:1:1 1:2:1 --block $block --name Fast --yes || fail "raid0 $block"
  kib=${block%K}
  [ "$(cat /sys/block/md0/md/chunk_size)" = $((kib * 1024)) ] || fail "chunk of $block"
  write_pattern /dev/md0 4
  check same_pattern /dev/md0 4
  ctl delete Fast --yes || fail "delete raid0"
done
ctl create jbod 1:1:1 1:2:1 1:3:1 --name Span --yes || fail "jbod"
[ "$(cat /sys/block/md0/md/level)" = linear ] || fail "level of the jbod"
write_pattern /dev/md0 16
check same_pattern /dev/md0 16
ctl delete Span --yes || fail "delete jbod"
ctl create raid10 1:1:1 1:2:1 1:3:1 1:4:1 --yes && fail "a RAID 1/0 was made"
ctl list
