# RAID 0/1 on the two channels of a PATA controller (two disks each).
. /tests/lib.sh
ctl controllers
ctl create raid01 --name Both --yes || fail "raid01"
ctl list | tee /tmp/list
grep -q "Both" /tmp/list || fail "not listed"
top=$(grep -l raid1 /sys/block/md*/md/level | head -1 | cut -d/ -f4)
[ -n "$top" ] || fail "no mirror"
ls /sys/block/$top/md | grep -q 'dev-md' || fail "the mirror is not over arrays"
write_pattern /dev/$top 8
check same_pattern /dev/$top 8
ctl delete Both --yes || fail "delete"
[ -z "$(ls /sys/block | grep '^md')" ] || fail "arrays left: $(ls /sys/block)"
