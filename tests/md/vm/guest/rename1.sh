# First boot: arrays made and one renamed; the second boot assembles them.
. /tests/lib.sh
ctl create raid1 1:1:1 1:2:1 --name First --yes || fail "create"
ctl create raid0 1:3:1 1:4:1 --name Fast --yes || fail "create raid0"
check wait_for 60 synced md0
write_pattern /dev/md0 8
cp /tmp/pattern.sum /dev/null
ctl rename First Second || fail "rename"
ctl list | tee /tmp/list
grep -q "Second (RAID 1)" /tmp/list || fail "not renamed"
md5sum < /tmp/pattern | cut -d' ' -f1 > /tmp/sum
# Kept for the second boot, past the arrays' data on the last disk.
mdadm --stop /dev/md0 /dev/md1 >/dev/null 2>&1
