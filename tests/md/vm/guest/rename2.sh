. /tests/lib.sh
mdadm --assemble --scan --run >/dev/null 2>&1
ctl list | tee /tmp/list
grep -q "Second (RAID 1)  \[Normal\]" /tmp/list || fail "the renamed mirror did not come back"
grep -q "Fast (RAID 0)  \[Normal\]" /tmp/list || fail "the stripe did not come back"
