# arvenzactl monitor logs a failed member and mails it to a sink in the VM;
# a disk deleted and found again by a rescan is logged as unplugged, plugged.
. /tests/lib.sh
ip link set lo up
nc -ll -p 25 -e sh /tests/smtp-sink.sh &
sink=$!
arvenzactl settings set LogFile /tmp/RAID.LOG
arvenzactl settings set Server 127.0.0.1
arvenzactl settings set Direction admin@vm
arvenzactl settings set Sender raid@vm
arvenzactl settings set Send 1
ctl create raid1 1:1:1 1:2:1 --name Mirror1 --yes || fail "create"
check wait_for 60 synced md0
arvenzactl monitor > /tmp/monitor.out 2>&1 &
monitor=$!
sleep 2
mdadm /dev/md0 --fail $(dev 2) || fail "mdadm --fail"
wait_for 20 grep -q "failed" /tmp/mail.txt
# Hot-plug: the free disk on port 3 is deleted, then found again by a rescan.
echo 1 > /sys/block/$(blk 3)/device/delete
wait_for 20 grep -q "Unplugging disk detected.(Controller 1, Channel 3, Device 1)" /tmp/RAID.LOG
for scan in /sys/class/scsi_host/host*/scan; do echo "- - -" > "$scan"; done
wait_for 20 grep -q "Plugging disk detected.(Controller 1, Channel 3, Device 1)" /tmp/RAID.LOG
kill $monitor $sink 2>/dev/null
cat /tmp/monitor.out; cat /tmp/RAID.LOG; cat /tmp/mail.txt
grep -q "Disk at Controller1-Channel2-Device1 failed" /tmp/RAID.LOG || fail "not logged"
grep -q "Disk at Controller1-Channel2-Device1 failed" /tmp/mail.txt || fail "not mailed"
grep -q "Unplugging disk detected.(Controller 1, Channel 3, Device 1)" /tmp/RAID.LOG || fail "the unplug is not logged"
grep -q "Plugging disk detected.(Controller 1, Channel 3, Device 1)" /tmp/RAID.LOG || fail "the plug is not logged"
